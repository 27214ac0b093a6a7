// The boundary between the program's executable and the shell module.
//
// A later launch only registers the scheme, builds the application context and hands its command
// line to the running instance, so the executable links GLib and GIO alone. The window shell (GTK
// and the web engine) and the program's hooks live in a module that only the first launch loads,
// once the single-instance facility has made it the running instance. Calls cross one way: the
// executable calls into the module through this table, and the module never calls back. The
// program's hooks reach the shell inside the module, through its entry (shell/module_entry.h).
// Both sides are built together from the same sources, so they pass C++ objects as they are, but no
// function of ours is defined on both sides (tests/shell/seam_symbols.sh).
#pragma once

#include <gio/gio.h>

#include <memory>
#include <string>
#include <vector>

#include "base/result.h"
#include "shell/backend.h"
#include "shell/context.h"
#include "shell/facilities.h"
#include "shell/gtk/gobject_ptr.h"
#include "shell/module_entry.h"
#include "shell/sandbox.h"

namespace velk::shell::gtk::launcher {

// bubblewrap tried the way the web engine uses it, started by the launch so that it runs while the
// module loads (sandbox_trial.cpp); the module waits for its end before the first web process.
struct sandbox_run {
  shell::sandbox_trial found;        // what was known when it started
  gobject_ptr<GSubprocess> process;  // under way, or none when it was not started
};

// What the launch hands the shell besides the builder's facilities and the context.
struct launch {
  // Variables set in the process's environment for the web engine's processes alone: programs the
  // shell starts (the browser, through the URL opener) do not inherit them.
  std::vector<std::string> engine_only;
  // The process's argument list, program path first (args.h), which app::args() returns.
  std::vector<std::string> args;
  sandbox_run sandbox;
};

}  // namespace velk::shell::gtk::launcher

namespace velk::shell {

struct module_calls {
  // The program version the module was built with; the launch refuses any other.
  const char* version;
  // Builds the shell in the running instance: the display, the toolkit's application, the
  // facilities `collected` still holds (in order), then the web engine. `instance` is the
  // application that owns the identifier on the session bus, registered by the launch. The shell
  // runs the hooks the module's entry was given.
  result<std::unique_ptr<detail::built_state>> (*build)(detail::builder_state& collected,
                                                        shell::context context,
                                                        GApplication* instance,
                                                        gtk::launcher::launch launched);
  // Runs the event loop of what build() built; returns the process exit status.
  int (*run)(detail::built_state& built);
  // A later launch reached the running instance (checked by the launch, instance.cpp): on the UI
  // thread, hands its argument list and working directory to the program's handler, with the
  // desktop's startup id ("" for none) so that the window it raises may take the foreground.
  void (*second_launch)(detail::built_state& built, std::vector<std::string> args, std::string cwd,
                        const std::string& startup_id);
};

}  // namespace velk::shell

namespace velk::shell::gtk::launcher {

// The module's one exported symbol: a function returning its calls (module_calls_for).
inline constexpr const char* MODULE_ENTRY = "velk_shell_module";
using module_entry = const module_calls* (*)();

}  // namespace velk::shell::gtk::launcher

namespace velk::shell::gtk {

// The GTK backend's side of the table, defined in the module (app.cpp, single_instance.cpp).
result<std::unique_ptr<detail::built_state>> build_shell(detail::builder_state& collected,
                                                         program_hooks hooks,
                                                         shell::context context,
                                                         GApplication* instance,
                                                         launcher::launch launched);
int run_shell(detail::built_state& built);
void deliver_second_launch(detail::built_state& built, std::vector<std::string> args,
                           std::string cwd, const std::string& startup_id);

}  // namespace velk::shell::gtk
