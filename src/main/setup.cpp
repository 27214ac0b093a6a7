#include "main/setup.h"

#include <span>
#include <string>
#include <utility>
#include <vector>

#include "main/bridge_script.h"
#include "main/deep_link.h"
#include "main/main_window.h"
#include "main/navigation_filter.h"
#include "url/url.h"
#include "velk/manifest_config.h"

namespace velk::app {

namespace {

// Link routing: the bridge script, the main frame's one initialization script, built once.
result<std::vector<std::string>> bridge_scripts() {
#ifdef _WIN32
  // WebView2 runs the page's beforeunload before it tells the host of a navigation the page starts.
  constexpr bridge_route ROUTE = bridge_route::host_message;
#else
  constexpr bridge_route ROUTE = bridge_route::navigation;
#endif
  auto script = bridge_script(config::SERVER, SENTINEL_HOST, ROUTE);
  if (!script) {
    return script.failure();
  }
  return std::vector<std::string>{std::move(*script)};
}

// Deep links: a "velkarithe://" argument sends the new main window to its target.
void follow_deep_link(shell::window& main, const std::vector<std::string>& args) {
  if (auto link = find_deep_link(args)) {
    open_deep_link(main, *link);
  }
}

}  // namespace

result<void> setup(shell::app& running) {
  auto server = url::parse(config::SERVER);
  if (!server) {
    // Only a wrong value built into the program gets here.
    return error{"the game server address is not valid: " + server.error_message()};
  }
  shell::window_options options = describe_main_window();
  auto scripts = bridge_scripts();
  if (!scripts) {
    return scripts.failure();
  }
  options.main_frame_scripts = std::move(*scripts);
  // The engine lets the scope through without asking; the filter judges the rest.
  navigation_filter filter(*server);
  options.scope = filter.scope();
  options.on_navigation = [filter = std::move(filter)](const url::url& target) {
    return filter.judge(target);
  };
  // Only the game server's own pages get the notice and come back by themselves, and only its
  // frames are the game's.
  if (const url::origin origin = server->origin(); !origin.opaque) {
    options.reconnect_scope = {
        {.scheme = origin.scheme, .host = origin.host, .any_port = false, .port = origin.port}};
    options.game_origin = origin;
  }

  auto main = running.create_window(std::move(options));
  if (!main) {
    return main.failure();
  }
  follow_deep_link(*main, running.args());
  return {};
}

// The working directory is not used.
void on_second_launch(shell::app& running, const std::vector<std::string>& args,
                      const std::string& /*cwd*/) {
  handle_second_launch(running, std::span<const std::string>(args));
}

shell::program_hooks hooks() {
  return {.setup = &setup, .on_second_launch = &on_second_launch};
}

}  // namespace velk::app
