// A stand-in for the desktop's session manager (org.gnome.SessionManager) on the test's session
// bus, where the toolkit asks to keep the screen on: it answers Inhibit and Uninhibit and writes
// each as one JSON line (the call, its flags or cookie) to the file named by its argument.
//
// Usage: velk_e2e_inhibit LOG   (runs until ended; says "ready" on standard output)
#include <gio/gio.h>

#include <string>

#include "bus_service.h"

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

guint32 last_cookie = 0;

void on_call(GDBusConnection* /*connection*/, const gchar* /*sender*/, const gchar* /*path*/,
             const gchar* /*interface*/, const gchar* method, GVariant* parameters,
             GDBusMethodInvocation* invocation, gpointer /*data*/) {
  const std::string name = method;
  if (name == "Inhibit") {
    guint32 flags = 0;
    g_variant_get_child(parameters, 3, "u", &flags);
    ++last_cookie;
    velk::test::write_log_line("{\"call\": \"Inhibit\", \"flags\": " + std::to_string(flags) +
                               ", \"cookie\": " + std::to_string(last_cookie) + "}");
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", last_cookie));
  } else if (name == "Uninhibit") {
    guint32 cookie = 0;
    g_variant_get_child(parameters, 0, "u", &cookie);
    velk::test::write_log_line("{\"call\": \"Uninhibit\", \"cookie\": " + std::to_string(cookie) +
                               "}");
    g_dbus_method_invocation_return_value(invocation, nullptr);
  } else if (name == "IsInhibited") {
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
  } else {
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }
}

}  // namespace

int main(int argc, char** argv) {
  return velk::test::run_bus_service(
      {"org.gnome.SessionManager", "/org/gnome/SessionManager", INTERFACE, on_call}, argc, argv);
}
