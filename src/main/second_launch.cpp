#include <utility>

#include "main/deep_link.h"
#include "main/setup.h"

namespace velk::app {

void on_second_launch(shell::app& running, std::vector<std::string> args, std::string cwd) {
  deep_link::on_second_launch(running, std::move(args), std::move(cwd));
}

}  // namespace velk::app
