#include <span>

#include "main/deep_link.h"
#include "main/setup.h"

namespace velk::app {

// The working directory is not used.
void on_second_launch(shell::app& running, const std::vector<std::string>& args,
                      const std::string& /*cwd*/) {
  handle_second_launch(running, std::span<const std::string>(args));
}

}  // namespace velk::app
