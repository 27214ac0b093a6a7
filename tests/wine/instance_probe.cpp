// A program built on the Win32 shell with the single-instance facility and no window, for tests:
// the running instance appends each handed-over launch to the file named by VELK_PROBE_LOG, as one
// line of hex-encoded UTF-8 texts (arguments, then "|" and the working directory, then "|" and the
// deep link the program would follow, or "-"), and ends when a launch carries "--probe-quit". Once
// ready it creates the file named by VELK_PROBE_READY. VELK_PROBE_MODE=register: registers the URL
// scheme (so the command names this probe) and ends. VELK_PROBE_MODE=args: appends its own argument
// list, the deep link found in it and that link's target, as the program would judge them, and
// ends.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "main/deep_link.h"
#include "main/make_context.h"
#include "platform/registration.h"
#include "shell/shell.h"

namespace {

std::string hex(const std::string& text) {
  std::string out;
  for (const char c : text) {
    char pair[3];
    std::snprintf(pair, sizeof(pair), "%02x", static_cast<unsigned char>(c));
    out += pair;
  }
  return out;
}

void append_line(const std::string& line) {
  const char* path = std::getenv("VELK_PROBE_LOG");
  if (path == nullptr) {
    return;
  }
  if (std::FILE* file = std::fopen(path, "ab")) {
    std::fputs((line + "\n").c_str(), file);
    std::fclose(file);
  }
}

std::string describe(const std::vector<std::string>& args) {
  std::string line;
  for (const auto& arg : args) {
    line += (line.empty() ? "" : " ") + hex(arg);
  }
  return line;
}

}  // namespace

int main() {
  velk::shell::program_hooks hooks;
  hooks.on_second_launch = [](velk::shell::app&, std::vector<std::string> args, std::string cwd) {
    append_line(describe(args) + " | " + hex(cwd) + " | " +
                hex(velk::app::find_deep_link(args).value_or("-")));
    for (const auto& arg : args) {
      if (arg == "--probe-quit") {
        PostQuitMessage(0);
      }
    }
  };
  hooks.setup = [](velk::shell::app& running) -> velk::result<void> {
    const char* mode = std::getenv("VELK_PROBE_MODE");
    if (mode != nullptr && std::string(mode) == "args") {
      const auto args = running.args();
      const auto link = velk::app::find_deep_link(args);
      const auto target = link ? velk::app::deep_link_target(*link) : std::nullopt;
      append_line(describe(args) + " | " + hex(link.value_or("-")) + " | " +
                  hex(target ? target->href() : "-"));
      PostQuitMessage(0);
      return {};
    }
    if (const char* ready = std::getenv("VELK_PROBE_READY")) {
      if (std::FILE* file = std::fopen(ready, "wb")) {
        std::fclose(file);
      }
    }
    return {};
  };
  const char* mode = std::getenv("VELK_PROBE_MODE");
  if (mode != nullptr && std::string(mode) == "register") {
    velk::platform::register_url_scheme();
    return 0;
  }
  auto context = velk::app::make_context();
  if (!context) {
    return 2;
  }
  velk::shell::builder builder;
  builder.single_instance();
  auto built = builder.build(std::move(*context), std::move(hooks));
  if (!built) {
    std::fprintf(stderr, "probe failed to start: %s\n", built.error_message().c_str());
    return 1;
  }
  if (!*built) {
    return 0;  // handed over
  }
  return std::move(**built).run();
}
