// The boundary between the program's executable and the shell module.
//
// A later launch only registers the scheme, builds the application context and hands its command
// line to the running instance, so the executable links GLib and GIO alone. The window shell (GTK
// and the web engine) and the program's callbacks live in a module that only the first launch
// loads, once the single-instance facility has made it the running instance. Both sides are built
// together from the same sources, so they pass C++ objects as they are.
#pragma once

#include <gio/gio.h>

#include <string>
#include <vector>

#include "base/result.h"
#include "shell/context.h"
#include "shell/facilities.h"
#include "shell/shell.h"

namespace velk::shell::gtk {

// What the launch changed in the process's environment before the module was loaded.
struct launch_environment {
  // Variables set for the web engine's processes alone: programs the shell starts (the browser,
  // through the URL opener) do not inherit them.
  std::vector<std::string> engine_only;
};

struct module_calls {
  // The program version the module was built with; the launch refuses any other.
  const char* version;
  // Builds the shell in the running instance: the display, the toolkit's application, the
  // facilities `collected` still holds (in order), then the web engine. `instance` is the
  // application that owns the identifier on the session bus, registered by the launch.
  result<built_app> (*build)(detail::builder_state& collected, shell::context context,
                             GApplication* instance, const launch_environment& environment);
  // built_app::run, done where the application state is defined.
  int (*run)(built_app& built);
  // The program's callbacks, which the shell calls only once the module is loaded.
  result<void> (*setup)(app& running);
  void (*on_second_launch)(app& running, const std::vector<std::string>& args,
                           const std::string& cwd);
};

// The module's one exported symbol: a function returning its calls.
inline constexpr const char* MODULE_ENTRY = "velk_shell_module";
using module_entry = const module_calls* (*)();

// Defined by the module (app.cpp).
result<built_app> build_shell(detail::builder_state& collected, shell::context context,
                              GApplication* instance, const launch_environment& environment);

}  // namespace velk::shell::gtk
