// The program's two hooks, which start-up hands to the window shell as one value: the set-up hook
// and the second-launch handler (setup.cpp). On Windows the executable passes them to the shell's
// build (main.cpp); on Linux the executable links neither, and the shell module's entry hands them
// over (linux/module/shell_module.cpp).
#pragma once

#include <string>
#include <vector>

#include "base/result.h"
#include "shell/shell.h"

namespace velk::app {

// Called once by the shell when its event loop starts: creates the main window on the start page,
// with link routing in force, and follows a deep link of the command line.
[[nodiscard]] result<void> setup(shell::app& running);

// Called on the UI thread with a later launch's argument list and working directory.
void on_second_launch(shell::app& running, const std::vector<std::string>& args,
                      const std::string& cwd);

// Both, for the shell.
[[nodiscard]] shell::program_hooks hooks();

}  // namespace velk::app
