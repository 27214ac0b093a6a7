/*
 * Gathers the compiled-in label, start page, title, user agent, colours and sizes into one options
 * value, to which setup() adds scripts, scope and navigation callback before creating the window.
 */
#include "main/main_window.h"

#include <string>

#include "velk/manifest_config.h"

namespace velk::app {

shell::window_options describe_main_window() {
  shell::window_options options;
  options.label = std::string(MAIN_WINDOW_LABEL);
  options.first_page = "/index.html";
  options.title = std::string(config::PRODUCT_NAME);
  options.user_agent = std::string(USER_AGENT);
  options.webview_background = BACKGROUND;
  options.window_background = BACKGROUND;
  options.inner_size = {1100, 820};
  options.min_inner_size = shell::logical_size{380, 600};
  return options;
}

}  // namespace velk::app
