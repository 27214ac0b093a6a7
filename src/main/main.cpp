// The program's entry point: the start-up sequence, and the failure report when it cannot finish.
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "main/make_context.h"
#ifdef _WIN32
#include "main/setup.h"
#endif
#include "platform/registration.h"
#include "platform/thread.h"
#include "shell/shell.h"
#include "velk/manifest_config.h"

int main() {
  velk::platform::register_url_scheme();

  velk::shell::builder builder;
  builder.single_instance().url_opener(velk::shell::opener_page_script::on);

  // The context is filled by one large routine in one go, whose frame can outgrow a main thread's
  // stack (1 MiB on Windows); it gets a thread of its own with room to spare, joined at once.
  std::optional<velk::result<velk::shell::context>> context;
  if (!velk::platform::run_on_thread(velk::app::CONTEXT_STACK_BYTES,
                                     [&context] { context.emplace(velk::app::make_context()); })) {
    (void)std::fputs("unable to create thread with 8MiB stack\n", stderr);
    return 1;
  }
  if (!context || !*context) {
    (void)std::fprintf(stderr,
                       "the compiled-in application context failed during its construction: %s\n",
                       context ? context->error_message().c_str() : "no result");
    return 101;
  }

#ifdef _WIN32
  auto built = builder.build(std::move(**context), velk::app::hooks());
#else
  // The shell module's entry hands the shell the program's hooks, which are linked there alone.
  auto built = builder.build(std::move(**context));
#endif
  if (!built) {
    const std::string report = std::string(velk::config::PRODUCT_NAME) +
                               " failed to start: " + built.error_message() + "\n";
    (void)std::fputs(report.c_str(), stderr);
    return 1;
  }
  if (!*built) {
    return 0;  // handed over to the running instance
  }
  return std::move(**built).run();
}
