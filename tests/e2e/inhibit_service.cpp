// A stand-in for what the toolkit's desktop asks to keep the screen on, on the test's session bus:
// the session manager (org.gnome.SessionManager) or, with --portal, the desktop portal's Inhibit
// interface and its registry of host applications. It answers each call and writes it as one JSON
// line (the call, who asked, its flags, cookie or request) to the file named by its argument.
//
// Usage: velk_e2e_inhibit [--portal] LOG   (runs until ended; says "ready" on standard output)
#include <gio/gio.h>

#include <string>
#include <string_view>

#include "bus_service.h"

namespace {

// GDBus checks a call's arguments against these signatures before the handler runs, so the handler
// can unpack them with a fixed format. Inhibit takes app id, toplevel, reason and flags, in that
// order, and returns a cookie.
constexpr const char* SESSION_MANAGER = R"xml(<node>
  <interface name="org.gnome.SessionManager">
    <method name="Inhibit">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="u" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="Uninhibit"><arg type="u" direction="in"/></method>
    <method name="IsInhibited"><arg type="u" direction="in"/><arg type="b" direction="out"/></method>
  </interface>
</node>)xml";

// Both interfaces are registered at one object path with one handler, so on_portal_call tells
// their calls apart by method name alone.
constexpr const char* PORTAL = R"xml(<node>
  <interface name="org.freedesktop.portal.Inhibit">
    <method name="Inhibit">
      <arg type="s" direction="in"/><arg type="u" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="o" direction="out"/>
    </method>
  </interface>
  <interface name="org.freedesktop.host.portal.Registry">
    <method name="Register"><arg type="s" direction="in"/><arg type="a{sv}" direction="in"/></method>
  </interface>
</node>)xml";

constexpr const char* REQUEST = R"xml(<node>
  <interface name="org.freedesktop.portal.Request"><method name="Close"/></interface>
</node>)xml";

// Numbers the cookies in one mode and the request paths in the other. It is raised before use, so
// the first number is 1. Handlers run on the main loop's thread, so no lock is needed.
guint32 last_cookie = 0;

// Makes a JSON string by putting a backslash before quotes and backslashes: a"b becomes "a\"b". A
// bare backslash would change the meaning of the character after it when the line is parsed.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
    }
    out += c;
  }
  return out + "\"";
}

// Each branch replies exactly once, which also gives up the invocation; a caller left without a
// reply would wait for its timeout.
void on_session_manager_call(GDBusConnection* /*connection*/, const gchar* /*sender*/,
                             const gchar* /*path*/, const gchar* /*interface*/, const gchar* method,
                             GVariant* parameters, GDBusMethodInvocation* invocation,
                             gpointer /*data*/) {
  const std::string name = method;
  if (name == "Inhibit") {
    const gchar* app_id = nullptr;
    const gchar* reason = nullptr;
    guint32 toplevel = 0;
    guint32 flags = 0;
    // "&s" lends pointers into parameters, so the strings need no freeing but are good just while
    // parameters lives.
    g_variant_get(parameters, "(&su&su)", &app_id, &toplevel, &reason, &flags);
    ++last_cookie;
    velk::test::write_log_line("{\"call\": \"Inhibit\", \"app_id\": " + quoted(app_id) +
                               ", \"toplevel\": " + std::to_string(toplevel) +
                               ", \"flags\": " + std::to_string(flags) +
                               ", \"cookie\": " + std::to_string(last_cookie) + "}");
    // The reply is a tuple even for one value. Its cookie is the number just logged, so a later
    // Uninhibit line can be matched to this one.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", last_cookie));
  } else if (name == "Uninhibit") {
    guint32 cookie = 0;
    g_variant_get_child(parameters, 0, "u", &cookie);
    velk::test::write_log_line("{\"call\": \"Uninhibit\", \"cookie\": " + std::to_string(cookie) +
                               "}");
    g_dbus_method_invocation_return_value(invocation, nullptr);
  } else if (name == "IsInhibited") {
    // False whatever was inhibited before: no list of live cookies is kept.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
  } else {
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }
}

// Serves the request objects of all Inhibit calls; path tells which one is being closed. The
// method is not examined because REQUEST declares Close alone.
void on_request_call(GDBusConnection* /*connection*/, const gchar* /*sender*/, const gchar* path,
                     const gchar* /*interface*/, const gchar* /*method*/, GVariant* /*parameters*/,
                     GDBusMethodInvocation* invocation, gpointer /*data*/) {
  velk::test::write_log_line(std::string("{\"call\": \"Close\", \"request\": ") + quoted(path) +
                             "}");
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

void on_portal_call(GDBusConnection* connection, const gchar* /*sender*/, const gchar* /*path*/,
                    const gchar* /*interface*/, const gchar* method, GVariant* parameters,
                    GDBusMethodInvocation* invocation, gpointer /*data*/) {
  const std::string name = method;
  // Decided before unpacking, since Register's (sa{sv}) would not fit the format used for Inhibit,
  // the one other method PORTAL declares.
  if (name == "Register") {
    const gchar* app_id = nullptr;
    g_variant_get_child(parameters, 0, "&s", &app_id);
    velk::test::write_log_line("{\"call\": \"Register\", \"app_id\": " + quoted(app_id) + "}");
    g_dbus_method_invocation_return_value(invocation, nullptr);
    return;
  }
  const gchar* window = nullptr;
  guint32 flags = 0;
  GVariant* options = nullptr;
  g_variant_get(parameters, "(&su@a{sv})", &window, &flags, &options);
  // Stays empty when options has no reason or one that is not a string.
  const gchar* reason = "";
  (void)g_variant_lookup(options, "reason", "&s", &reason);
  // The raised counter gives each request its own path, the first ending in /test/1, so that
  // registering the object does not clash with an earlier one.
  const std::string request =
      "/org/freedesktop/portal/desktop/request/test/" + std::to_string(++last_cookie);
  velk::test::write_log_line("{\"call\": \"Inhibit\", \"window\": " + quoted(window) +
                             ", \"flags\": " + std::to_string(flags) + ", \"reason\": " +
                             quoted(reason) + ", \"request\": " + quoted(request) + "}");
  // "@a{sv}" handed over a reference, released here and not sooner because reason points into
  // options.
  g_variant_unref(options);
  // The request object answers Close, as the portal's does.
  static GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(REQUEST, nullptr);
  static GDBusInterfaceVTable vtable{};
  vtable.method_call = on_request_call;
  (void)g_dbus_connection_register_object(connection, request.c_str(), info->interfaces[0], &vtable,
                                          nullptr, nullptr, nullptr);
  // Sent after the object is registered, so a Close that follows the reply finds it.
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", request.c_str()));
}

}  // namespace

int main(int argc, char** argv) {
  // Drops the flag by moving the program's name over it: {prog, --portal, LOG} becomes {prog, LOG}
  // with a count of 2, which run_bus_service demands, and argv[0] still names the program in its
  // usage line.
  if (argc == 3 && std::string_view(argv[1]) == "--portal") {
    argv[1] = argv[0];
    return velk::test::run_bus_service({"org.freedesktop.portal.Desktop",
                                        "/org/freedesktop/portal/desktop", PORTAL, on_portal_call},
                                       argc - 1, argv + 1);
  }
  return velk::test::run_bus_service({"org.gnome.SessionManager", "/org/gnome/SessionManager",
                                      SESSION_MANAGER, on_session_manager_call},
                                     argc, argv);
}
