#include "main/setup.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "main/deep_link.h"
#include "url/url.h"
#include "velk/manifest_config.h"

namespace velk::app {

namespace {

// Link routing: the bridge script, the main frame's one initialization script.
std::vector<std::string> bridge_scripts() {
  return {};
}

// Link routing: the navigation filter, which owns the handle and the parsed game server URL for the
// life of the window.
shell::navigation_callback navigation_filter(shell::app handle, url::url server) {
  return [handle = std::move(handle), server = std::move(server)](const url::url& /*target*/) {
    return shell::navigation_decision::allow;
  };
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
    std::fprintf(stderr, "SERVER is a valid address: %s\n", server.error_message().c_str());
    std::exit(1);
  }
  shell::app handle = running;

  shell::window_options options = describe_main_window();
  options.main_frame_scripts = bridge_scripts();
  options.on_navigation = navigation_filter(std::move(handle), std::move(*server));

  auto main = running.create_window(std::move(options));
  if (!main) {
    return error{main.error_message()};
  }
  follow_deep_link(*main, running.args());
  return {};
}

}  // namespace velk::app
