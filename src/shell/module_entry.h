// Where the window shell is a module of its own that only the running instance loads (Linux), the
// executable links neither of the program's hooks: the module's one exported function, which the
// program defines where the hooks are linked (main/linux/module/shell_module.cpp), hands them to
// the shell here, once, and returns what the executable calls the module through.
#pragma once

#include "shell/shell.h"

namespace velk::shell {

// The module's calls; the backend's launch defines them (gtk/launcher/module.h).
struct module_calls;

// The calls of this module, whose shell runs `hooks`. For the module's entry, which the process
// calls once.
const module_calls* module_calls_for(program_hooks hooks);

}  // namespace velk::shell
