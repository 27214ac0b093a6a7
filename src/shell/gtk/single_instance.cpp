// The single-instance facility: the application id on the session bus decides which launch runs.
// The first launch owns the name and exports an action; a later launch sends that action its
// argument list, working directory and the desktop's startup id, and ends with status 0 before any
// window exists and before the web engine is started (the shell starts it after the facilities).
//
// Any process of the user's session can activate the action, so its payload is checked in full
// (the handover format's own checks, plus the startup id) and a malformed one is dropped.
//
// Without a usable session bus, GApplication runs the launch on its own (non-unique): the program
// still starts, and each launch still opens at most one window.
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
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/handover.h"
#include "shell/gtk/state.h"

namespace velk::shell::gtk {
namespace {

constexpr const char* ACTION = "second-launch";
// The handover bytes (argument list and working directory), then the startup id or "".
constexpr const char* PAYLOAD_TYPE = "(ays)";
// Startup ids and activation tokens are short ASCII texts; anything else is not one.
constexpr std::size_t MAX_STARTUP_ID = 512;

#if GLIB_CHECK_VERSION(2, 74, 0)
constexpr GApplicationFlags UNIQUE = G_APPLICATION_DEFAULT_FLAGS;
#else
constexpr GApplicationFlags UNIQUE = G_APPLICATION_FLAGS_NONE;
#endif

bool is_startup_id(std::string_view id) {
  if (id.size() > MAX_STARTUP_ID) {
    return false;
  }
  for (const char c : id) {
    if (c <= ' ' || c > '~') {
      return false;
    }
  }
  return true;
}

// The token the desktop gave this launch, so that the running instance may take the foreground.
// GDK takes it out of the environment when it opens the display, and keeps it.
std::string own_startup_id() {
  GdkDisplay* display = gdk_display_get_default();
#ifdef GDK_WINDOWING_X11
  if (display != nullptr && GDK_IS_X11_DISPLAY(display)) {
    const gchar* id = gdk_x11_display_get_startup_notification_id(display);
    if (id != nullptr) {
      return id;
    }
  }
#endif
  (void)display;
  for (const char* variable : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
    const char* value = g_getenv(variable);
    if (value != nullptr && *value != '\0') {
      return value;
    }
  }
  return {};
}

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
  if (parameter == nullptr || g_variant_is_of_type(parameter, G_VARIANT_TYPE(PAYLOAD_TYPE)) == 0) {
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

std::string current_dir() {
  const std::unique_ptr<gchar, decltype(&g_free)> dir(g_get_current_dir(), &g_free);
  const std::unique_ptr<gchar, decltype(&g_free)> valid(g_utf8_make_valid(dir.get(), -1), &g_free);
  return valid.get();
}

// Sends this launch to the running instance. A launch that cannot be sent is dropped all the same.
void hand_over(GApplication* application) {
  auto bytes = platform::encode_handover({process_args(), current_dir()});
  if (!bytes) {
    return;
  }
  std::string id = own_startup_id();
  if (!is_startup_id(id)) {
    id.clear();
  }
  GVariant* blob = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, bytes->data(), bytes->size(),
                                             sizeof(std::uint8_t));
  GVariant* children[] = {blob, g_variant_new_string(id.c_str())};
  g_action_group_activate_action(G_ACTION_GROUP(application), ACTION,
                                 g_variant_new_tuple(children, 2));
  // The activation is sent without waiting for a reply; make sure it has left before the exit.
  if (GDBusConnection* bus = g_application_get_dbus_connection(application)) {
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
  }
}

}  // namespace

result<void> init_single_instance(detail::app_state& state, single_instance_facility facility) {
  state.on_second_launch = std::move(facility.on_second_launch);
  GApplication* application = G_APPLICATION(state.application.get());

  GSimpleAction* action = g_simple_action_new(ACTION, G_VARIANT_TYPE(PAYLOAD_TYPE));
  g_signal_connect_data(action, "activate", G_CALLBACK(on_second_launch), &state, nullptr,
                        G_CONNECT_DEFAULT);
  g_action_map_add_action(G_ACTION_MAP(application), G_ACTION(action));
  g_object_unref(action);

  g_application_set_flags(application, UNIQUE);
  GError* failure = nullptr;
  if (g_application_register(application, nullptr, &failure) == 0) {
    // The bus is there but the name cannot be had (a policy, a broken daemon): run on our own.
    g_clear_error(&failure);
    g_application_set_flags(application, G_APPLICATION_NON_UNIQUE);
    if (g_application_register(application, nullptr, &failure) == 0) {
      std::string message = failure != nullptr ? failure->message : "unknown error";
      g_clear_error(&failure);
      return error{"cannot register the application: " + message};
    }
  }
  if (g_application_get_is_remote(application) == 0) {
    return {};
  }
  hand_over(application);
  std::exit(0);
}

}  // namespace velk::shell::gtk
