#include "main/setup.h"

namespace velk::app {

// Every launch runs on its own for now, so no later launch reaches this.
void on_second_launch(shell::app& /*running*/, std::vector<std::string> /*args*/,
                      std::string /*cwd*/) {}

}  // namespace velk::app
