// The single-instance facility in the launch, on GIO alone: the application id on the session bus
// decides which launch runs. The first launch owns the name and exports an action; a later launch
// sends that action its argument list, working directory and the desktop's startup id, and ends
// with status 0 before the toolkit or the web engine is loaded. The whole protocol is here, in the
// executable: the running instance reads the action's payload too, and hands what it carries to the
// shell module (module.h), which makes the program's handler act on it.
//
// Any process of the user's session can activate the action, so its payload is checked in full
// (the handover format's own checks, plus the startup id) and a malformed one is dropped.
//
// Without a usable session bus, GApplication runs the launch on its own (non-unique): the program
// still starts, and each launch still opens at most one window.
#include <gio/gio.h>
#include <glib.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/handover.h"
#include "shell/gtk/launcher/instance_action.h"
#include "shell/gtk/launcher/launch.h"

namespace velk::shell::gtk::launcher {
namespace {

#if GLIB_CHECK_VERSION(2, 74, 0)
constexpr GApplicationFlags UNIQUE = G_APPLICATION_DEFAULT_FLAGS;
#else
constexpr GApplicationFlags UNIQUE = G_APPLICATION_FLAGS_NONE;
#endif

// The token the desktop gave this launch, so that the running instance may take the foreground:
// the X11 startup notification id or the Wayland activation token, which the builder has put in
// the one variable the toolkit reads.
std::string own_startup_id() {
  const char* value = g_getenv("DESKTOP_STARTUP_ID");
  return value != nullptr ? value : "";
}

std::string current_dir() {
  const std::unique_ptr<gchar, decltype(&g_free)> dir(g_get_current_dir(), &g_free);
  const std::unique_ptr<gchar, decltype(&g_free)> valid(g_utf8_make_valid(dir.get(), -1), &g_free);
  return valid.get();
}

// Sends this launch to the running instance. A launch that cannot be sent is dropped all the same.
void hand_over(GApplication* application, const std::vector<std::string>& args) {
  auto bytes = platform::encode_handover({args, current_dir()});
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
  g_action_group_activate_action(G_ACTION_GROUP(application), INSTANCE_ACTION,
                                 g_variant_new_tuple(children, 2));
  // The activation is sent without waiting for a reply; make sure it has left before the launch
  // ends.
  if (GDBusConnection* bus = g_application_get_dbus_connection(application)) {
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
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

// Where the running instance's action handler sends a later launch. The shell is not owned here:
// once it is gone (the loop has ended), a launch is dropped.
struct receiver {
  const module_calls* calls;
  std::weak_ptr<detail::app_state> app;
};

// On the UI thread: GDBus dispatches the call in the main context the application registered from.
void on_second_launch(GSimpleAction* /*action*/, GVariant* parameter, gpointer data) {
  const auto& to = *static_cast<const receiver*>(data);
  auto payload = read_payload(parameter);
  if (!payload) {
    return;
  }
  detail::built_state built{to.app.lock()};
  if (!built.app) {
    return;
  }
  to.calls->second_launch(built, std::move(payload->launch.args), std::move(payload->launch.cwd),
                          payload->startup_id);
}

}  // namespace

result<instance_role> register_instance(GApplication* application,
                                        const std::vector<std::string>& args) {
  GSimpleAction* action =
      g_simple_action_new(INSTANCE_ACTION, G_VARIANT_TYPE(INSTANCE_PAYLOAD_TYPE));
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
    return instance_role::running;
  }
  hand_over(application, args);
  return instance_role::handed_over;
}

result<void> receive_later_launches(GApplication* application, const module_calls& calls,
                                    const detail::built_state& built) {
  GAction* action = g_action_map_lookup_action(G_ACTION_MAP(application), INSTANCE_ACTION);
  if (action == nullptr) {
    return error{"the application has no single-instance action"};
  }
  // Activations are dispatched by the event loop, which runs only after the shell is built, so none
  // reaches the handler before it is connected. The receiver lives as long as the action does.
  g_signal_connect_data(
      action, "activate", G_CALLBACK(on_second_launch), new receiver{&calls, built.app},
      [](gpointer data, GClosure* /*closure*/) { delete static_cast<receiver*>(data); },
      G_CONNECT_DEFAULT);
  return {};
}

}  // namespace velk::shell::gtk::launcher
