// In the executable, the program's two callbacks are calls into the shell module, which holds them
// with the rest of the program's logic (link routing, deep links, the main window): the shell calls
// them only in the running instance, after the module is loaded.
#include <string>
#include <vector>

#include "main/setup.h"
#include "shell/gtk/launcher/launch.h"

namespace velk::app {

result<void> setup(shell::app& running) {
  return shell::gtk::launcher::loaded_module().setup(running);
}

void on_second_launch(shell::app& running, const std::vector<std::string>& args,
                      const std::string& cwd) {
  shell::gtk::launcher::loaded_module().on_second_launch(running, args, cwd);
}

}  // namespace velk::app
