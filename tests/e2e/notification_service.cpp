// A stand-in for the desktop's notification service (org.freedesktop.Notifications) on the test's
// session bus: it answers what a client asks of the service and writes each notification it is
// given as one JSON line (app name, summary, body) to the file named by its argument.
//
// Usage: velk_e2e_notifications LOG   (runs until ended; says "ready" on standard output)
#include <gio/gio.h>

#include <cstdio>
#include <string>

namespace {

constexpr const char* INTERFACE = R"xml(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  </interface>
</node>)xml";

std::string log_path;
guint32 last_id = 0;

std::string json_string(const char* text) {
  gchar* escaped = g_strescape(text != nullptr ? text : "", nullptr);
  std::string quoted = std::string("\"") + escaped + "\"";
  g_free(escaped);
  return quoted;
}

void on_call(GDBusConnection* /*connection*/, const gchar* /*sender*/, const gchar* /*path*/,
             const gchar* /*interface*/, const gchar* method, GVariant* parameters,
             GDBusMethodInvocation* invocation, gpointer /*data*/) {
  const std::string name = method;
  if (name == "GetCapabilities") {
    const gchar* capabilities[] = {"body", "actions", nullptr};
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", capabilities));
  } else if (name == "GetServerInformation") {
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(ssss)", "stand-in", "velkarithe tests", "1", "1.2"));
  } else if (name == "Notify") {
    const gchar* app = nullptr;
    const gchar* summary = nullptr;
    const gchar* body = nullptr;
    g_variant_get_child(parameters, 0, "&s", &app);
    g_variant_get_child(parameters, 3, "&s", &summary);
    g_variant_get_child(parameters, 4, "&s", &body);
    if (FILE* log = std::fopen(log_path.c_str(), "a")) {
      (void)std::fprintf(log, "{\"app\": %s, \"summary\": %s, \"body\": %s}\n",
                         json_string(app).c_str(), json_string(summary).c_str(),
                         json_string(body).c_str());
      (void)std::fclose(log);
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", ++last_id));
  } else {
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }
}

struct service {
  GDBusNodeInfo* info = nullptr;
  GMainLoop* loop = nullptr;
};

void on_bus(GDBusConnection* connection, const gchar* /*name*/, gpointer data) {
  static const GDBusInterfaceVTable vtable = {on_call, nullptr, nullptr, {}};
  auto* running = static_cast<service*>(data);
  (void)g_dbus_connection_register_object(connection, "/org/freedesktop/Notifications",
                                          running->info->interfaces[0], &vtable, nullptr, nullptr,
                                          nullptr);
}

void on_name(GDBusConnection* /*connection*/, const gchar* /*name*/, gpointer /*data*/) {
  (void)std::printf("ready\n");
  (void)std::fflush(stdout);
}

void on_name_lost(GDBusConnection* /*connection*/, const gchar* /*name*/, gpointer data) {
  g_main_loop_quit(static_cast<service*>(data)->loop);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    (void)std::fprintf(stderr, "usage: %s LOG\n", argv[0]);
    return 2;
  }
  log_path = argv[1];
  service running{g_dbus_node_info_new_for_xml(INTERFACE, nullptr),
                  g_main_loop_new(nullptr, FALSE)};
  const guint owner =
      g_bus_own_name(G_BUS_TYPE_SESSION, "org.freedesktop.Notifications",
                     G_BUS_NAME_OWNER_FLAGS_NONE, on_bus, on_name, on_name_lost, &running, nullptr);
  g_main_loop_run(running.loop);
  g_bus_unown_name(owner);
  g_main_loop_unref(running.loop);
  g_dbus_node_info_unref(running.info);
  return 1;
}
