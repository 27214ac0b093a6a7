// The shell module's entry: the window shell with the web engine and the program's logic, loaded by
// the executable in the running instance only (shell/gtk/launcher/module.h). The executable calls
// into the module through the table returned here, and the module never calls back: the program's
// hooks are put into the shell here, where they are linked (the executable's builder holds empty
// ones, main/setup.h). Everything else in the module is hidden, so the executable and the module
// share no symbol but this one.
#include <memory>
#include <string>
#include <utility>
#include <variant>

#include "main/setup.h"
#include "shell/facilities.h"
#include "shell/gtk/launcher/module.h"
#include "velk/manifest_config.h"

namespace {

namespace shell = velk::shell;

velk::result<std::unique_ptr<shell::detail::built_state>> build(
    shell::detail::builder_state& collected, shell::context context, GApplication* instance,
    shell::gtk::launcher::launch launched) {
  // The program's hooks in place of the executable's empty ones.
  collected.setup = &velk::app::setup;
  for (auto& added : collected.facilities) {
    if (auto* single_instance = std::get_if<shell::single_instance_facility>(&added)) {
      single_instance->on_second_launch = &velk::app::on_second_launch;
    }
  }
  return shell::gtk::build_shell(collected, std::move(context), instance, std::move(launched));
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const velk::shell::gtk::launcher::module_calls*
velk_shell_module() {
  static const std::string version(velk::config::VERSION);
  static const velk::shell::gtk::launcher::module_calls calls{
      .version = version.c_str(),
      .build = &build,
      .run = &velk::shell::gtk::run_shell,
      .second_launch = &velk::shell::gtk::deliver_second_launch,
  };
  return &calls;
}
