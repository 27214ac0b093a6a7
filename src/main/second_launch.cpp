#include "main/deep_link.h"
#include "main/setup.h"

namespace velk::app {

void on_second_launch(shell::app& running, const std::vector<std::string>& args,
                      const std::string& cwd) {
  deep_link::on_second_launch(running, args, cwd);
}

}  // namespace velk::app
