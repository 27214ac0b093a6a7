// The program's two hooks, which start-up hands to the window shell (setup.cpp): the set-up hook
// and the second-launch handler.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"
#include "shell/shell.h"

namespace velk::app {

#ifdef VELK_HOOKS_IN_SHELL_MODULE
// The Linux executable links neither hook: the shell module gives the shell the program's own
// (linux/module/shell_module.cpp), so the builder here gets empty ones, named as the functions
// they stand in for.
// NOLINTBEGIN(readability-identifier-naming)
inline const shell::setup_hook setup;
inline const shell::second_launch_handler on_second_launch;
// NOLINTEND(readability-identifier-naming)
#else
// Called once by the shell when its event loop starts: creates the main window on the start page,
// with link routing in force, and follows a deep link of the command line.
[[nodiscard]] result<void> setup(shell::app& running);

// Called on the UI thread with a later launch's argument list and working directory.
void on_second_launch(shell::app& running, const std::vector<std::string>& args,
                      const std::string& cwd);
#endif

}  // namespace velk::app
