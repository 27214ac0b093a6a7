// The shell module's entry: the window shell with the web engine and the program's logic, loaded by
// the executable in the running instance only. Its one exported function hands the program's hooks,
// which are linked here and not in the executable, to the shell, and returns the calls the
// executable makes into the module (shell/module_entry.h). Everything else in the module is hidden,
// so the executable and the module share no symbol but this one.
#include "main/setup.h"
#include "shell/module_entry.h"

extern "C" __attribute__((visibility("default"))) const velk::shell::module_calls*
velk_shell_module() {
  return velk::shell::module_calls_for(velk::app::hooks());
}
