// The single-instance facility, in the running instance: the launch registered the application id
// on the session bus, exported the action and connected its handler (launcher/instance.cpp, before
// the toolkit and the web engine were loaded). The handler checks what a later launch sent and
// hands it over here, through the module's table (launcher/module.h): the toolkit's part of a later
// launch, which is to let the program's handler raise a window in the foreground and to end the
// desktop's launch feedback.
#include <gdk/gdk.h>
#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

#include <string>
#include <utility>
#include <vector>

#include "shell/gtk/launcher/module.h"
#include "shell/gtk/state.h"

namespace velk::shell::gtk {
namespace {

// Gives the next focus request the launch's token; done before the handler asks for the focus.
void adopt_startup_id(const std::string& id) {
  GdkDisplay* display = gdk_display_get_default();
  if (id.empty() || display == nullptr) {
    return;
  }
#ifdef GDK_WINDOWING_X11
  if (GDK_IS_X11_DISPLAY(display)) {
    gdk_x11_display_set_startup_notification_id(display, id.c_str());
  }
#endif
#ifdef GDK_WINDOWING_WAYLAND
  if (GDK_IS_WAYLAND_DISPLAY(display)) {
    gdk_wayland_display_set_startup_notification_id(display, id.c_str());
  }
#endif
}

// Ends the desktop's launch feedback for the later launch, which never maps a window of its own.
void complete_startup(const std::string& id) {
  GdkDisplay* display = gdk_display_get_default();
  if (!id.empty() && display != nullptr) {
    gdk_display_notify_startup_complete(display, id.c_str());
  }
}

}  // namespace

// On the UI thread, with a payload the launch has checked in full.
void deliver_second_launch(detail::built_state& built, std::vector<std::string> args,
                           std::string cwd, const std::string& startup_id) {
  detail::app_state& state = *built.app;
  if (!state.hooks.on_second_launch) {
    return;
  }
  adopt_startup_id(startup_id);
  app running{state.shared_from_this()};
  state.hooks.on_second_launch(running, std::move(args), std::move(cwd));
  complete_startup(startup_id);
}

}  // namespace velk::shell::gtk

namespace velk::shell::detail {

// The launch has registered the application and receives later launches (launcher/instance.cpp):
// a module is loaded only in the running instance.
result<instance_role> claim_single_instance(app_state& /*state*/) {
  return instance_role::running;
}

}  // namespace velk::shell::detail
