// The single-instance facility, in the running instance: the launch registered the application id
// on the session bus and exported the action (launcher/instance.cpp, before the toolkit and the web
// engine were loaded); here the action's handler is connected. A later launch sends that action its
// argument list, working directory and the desktop's startup id.
//
// Any process of the user's session can activate the action, so its payload is checked in full
// (the handover format's own checks, plus the startup id) and a malformed one is dropped.
#include <gdk/gdk.h>
#include <gio/gio.h>
#include <glib.h>
#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/handover.h"
#include "shell/gtk/instance_action.h"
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

struct received {
  platform::handover launch;
  std::string startup_id;
};

std::optional<received> read_payload(GVariant* parameter) {
  if (parameter == nullptr ||
      g_variant_is_of_type(parameter, G_VARIANT_TYPE(INSTANCE_PAYLOAD_TYPE)) == 0) {
    return std::nullopt;
  }
  GVariant* blob = g_variant_get_child_value(parameter, 0);
  gsize size = 0;
  const auto* bytes = static_cast<const std::uint8_t*>(
      g_variant_get_fixed_array(blob, &size, sizeof(std::uint8_t)));
  auto launch = platform::decode_handover(std::span<const std::uint8_t>(bytes, size));
  g_variant_unref(blob);
  if (!launch) {
    return std::nullopt;
  }
  const gchar* id = nullptr;
  g_variant_get_child(parameter, 1, "&s", &id);
  if (id == nullptr || !is_startup_id(id)) {
    return std::nullopt;
  }
  return received{std::move(launch).value(), id};
}

// On the UI thread: GDBus dispatches the call in the main context the application registered from.
void on_second_launch(GSimpleAction* /*action*/, GVariant* parameter, gpointer data) {
  auto& state = *static_cast<detail::app_state*>(data);
  auto payload = read_payload(parameter);
  if (!payload || !state.on_second_launch) {
    return;
  }
  adopt_startup_id(payload->startup_id);
  app running{state.shared_from_this()};
  state.on_second_launch(running, std::move(payload->launch.args), std::move(payload->launch.cwd));
  complete_startup(payload->startup_id);
}

}  // namespace

}  // namespace velk::shell::gtk

namespace velk::shell::detail {

result<instance_role> init_single_instance(app_state& state, single_instance_facility facility) {
  state.on_second_launch = std::move(facility.on_second_launch);
  GAction* action =
      g_action_map_lookup_action(G_ACTION_MAP(state.instance.get()), gtk::INSTANCE_ACTION);
  if (action == nullptr) {
    return error{"the application has no single-instance action"};
  }
  // Activations are dispatched by the event loop, so none reaches the handler before it is set.
  g_signal_connect_data(action, "activate", G_CALLBACK(gtk::on_second_launch), &state, nullptr,
                        G_CONNECT_DEFAULT);
  return instance_role::running;
}

}  // namespace velk::shell::detail
