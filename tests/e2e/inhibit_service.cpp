// A stand-in for the desktop's session manager (org.gnome.SessionManager) on the test's session
// bus, where the toolkit asks to keep the screen on: it answers Inhibit and Uninhibit and writes
// each as one JSON line (the call, its flags or cookie) to the file named by its argument.
//
// Usage: velk_e2e_inhibit LOG   (runs until ended; says "ready" on standard output)
#include <gio/gio.h>

#include <cstdio>
#include <string>

namespace {

constexpr const char* INTERFACE = R"xml(<node>
  <interface name="org.gnome.SessionManager">
    <method name="Inhibit">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="u" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="Uninhibit"><arg type="u" direction="in"/></method>
    <method name="IsInhibited"><arg type="u" direction="in"/><arg type="b" direction="out"/></method>
  </interface>
</node>)xml";

std::string log_path;
guint32 last_cookie = 0;

void write_line(const std::string& line) {
  if (FILE* log = std::fopen(log_path.c_str(), "a")) {
    (void)std::fprintf(log, "%s\n", line.c_str());
    (void)std::fclose(log);
  }
}

void on_call(GDBusConnection* /*connection*/, const gchar* /*sender*/, const gchar* /*path*/,
             const gchar* /*interface*/, const gchar* method, GVariant* parameters,
             GDBusMethodInvocation* invocation, gpointer /*data*/) {
  const std::string name = method;
  if (name == "Inhibit") {
    guint32 flags = 0;
    g_variant_get_child(parameters, 3, "u", &flags);
    ++last_cookie;
    write_line("{\"call\": \"Inhibit\", \"flags\": " + std::to_string(flags) +
               ", \"cookie\": " + std::to_string(last_cookie) + "}");
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", last_cookie));
  } else if (name == "Uninhibit") {
    guint32 cookie = 0;
    g_variant_get_child(parameters, 0, "u", &cookie);
    write_line("{\"call\": \"Uninhibit\", \"cookie\": " + std::to_string(cookie) + "}");
    g_dbus_method_invocation_return_value(invocation, nullptr);
  } else if (name == "IsInhibited") {
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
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
  (void)g_dbus_connection_register_object(connection, "/org/gnome/SessionManager",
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
      g_bus_own_name(G_BUS_TYPE_SESSION, "org.gnome.SessionManager", G_BUS_NAME_OWNER_FLAGS_NONE,
                     on_bus, on_name, on_name_lost, &running, nullptr);
  g_main_loop_run(running.loop);
  g_bus_unown_name(owner);
  g_main_loop_unref(running.loop);
  g_dbus_node_info_unref(running.info);
  return 1;
}
