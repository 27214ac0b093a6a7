// The URL opener: hands an address to the desktop's default handler for its scheme (the user's
// browser for http and https) through GIO, without waiting and without looking at the result.
#include <gio/gio.h>

#include <string>
#include <string_view>

#include "shell/gtk/gobject_ptr.h"
#include "shell/gtk/state.h"
#include "shell/shell.h"

namespace velk::shell {

void detail::app_state::open_url(std::string_view address) {
  const std::string text(address);
  // The browser gets the environment the client was started with, without what the launch set
  // for the web engine alone.
  gtk::gobject_ptr<GAppLaunchContext> launch;
  if (!engine_only_environment.empty()) {
    launch = gtk::gobject_ptr<GAppLaunchContext>::adopt(g_app_launch_context_new());
    for (const auto& name : engine_only_environment) {
      g_app_launch_context_unsetenv(launch.get(), name.c_str());
    }
  }
  // The launch runs on its own: an error (no handler, the handler failed) is dropped here.
  g_app_info_launch_default_for_uri_async(text.c_str(), launch.get(), nullptr, nullptr, nullptr);
}

}  // namespace velk::shell
