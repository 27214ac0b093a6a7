// The URL opener: hands an address to the desktop's default handler for its scheme (the user's
// browser for http and https) through GIO, without waiting and without looking at the result.
#include <gio/gio.h>

#include <string>

#include "shell/gtk/state.h"
#include "shell/shell.h"

namespace velk::shell {

void app::open_url(std::string_view address) const {
  if (!state_->opener_guard.admit(open_guard::clock::now())) {
    return;  // a flood: dropped
  }
  const std::string text(address);
  // The launch runs on its own: an error (no handler, the handler failed) is dropped here.
  g_app_info_launch_default_for_uri_async(text.c_str(), nullptr, nullptr, nullptr, nullptr);
}

namespace detail {

result<void> init_url_opener(app_state& state, url_opener_facility facility) {
  state.url_opener = true;  // new-window requests may open in the browser
  // The opener page script is added with the command channel, which it talks to.
  state.opener_page_script = facility.page_script == opener_page_script::on;
  return {};
}

}  // namespace detail

}  // namespace velk::shell
