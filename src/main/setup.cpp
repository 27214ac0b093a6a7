#include "main/setup.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "main/bridge_script.h"
#include "main/deep_link.h"
#include "main/navigation_filter.h"
#include "url/url.h"
#include "velk/manifest_config.h"

namespace velk::app {

namespace {

// Link routing: the bridge script, the main frame's one initialization script, built once.
result<std::vector<std::string>> bridge_scripts() {
  auto script = bridge_script(config::SERVER, SENTINEL_HOST);
  if (!script) {
    return error{script.error_message()};
  }
  return std::vector<std::string>{std::move(*script)};
}

// Deep links: a "velkarithe://" argument sends the new main window to its target.
void follow_deep_link(shell::window& main, const std::vector<std::string>& args) {
  if (auto link = deep_link::find(args)) {
    deep_link::open(main, *link);
  }
}

}  // namespace

result<void> setup(shell::app& running) {
  auto server = url::parse(config::SERVER);
  if (!server) {
    // Only a wrong value built into the program gets here.
    (void)std::fprintf(stderr, "SERVER is a valid address: %s\n", server.error_message().c_str());
    std::exit(1);
  }
  shell::app handle = running;

  shell::window_options options = describe_main_window();
  auto scripts = bridge_scripts();
  if (!scripts) {
    return error{scripts.error_message()};
  }
  options.main_frame_scripts = std::move(*scripts);
  // The filter owns the handle and the parsed game server URL for the life of the window; its
  // passes let the engine show the allowed origins without asking.
  navigation_filter filter(std::move(*server));
  options.navigation_passes = filter.passes();
  options.on_navigation = make_navigation_callback(std::move(handle), std::move(filter));

  auto main = running.create_window(std::move(options));
  if (!main) {
    return error{main.error_message()};
  }
  follow_deep_link(*main, running.args());
  return {};
}

}  // namespace velk::app
