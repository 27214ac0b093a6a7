// The shell module's entry: the window shell with the web engine and the program's callbacks,
// loaded by the executable in the running instance only (shell/gtk/module.h). Everything else in
// the module is hidden, so the executable and the module share no symbol but this one.
#include "main/setup.h"
#include "shell/gtk/module.h"
#include "velk/manifest_config.h"

namespace {

using velk::shell::built_app;

int run(built_app& built) {
  return std::move(built).run();
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const velk::shell::gtk::module_calls*
velk_shell_module() {
  static const std::string version(velk::config::VERSION);
  static const velk::shell::gtk::module_calls calls{
      .version = version.c_str(),
      .build = &velk::shell::gtk::build_shell,
      .run = &run,
      .setup = &velk::app::setup,
      .on_second_launch = &velk::app::on_second_launch,
  };
  return &calls;
}
