// A stand-in for the desktop's notification service (org.freedesktop.Notifications) on the test's
// session bus: it answers what a client asks of the service and writes each notification it is
// given as one JSON line (app name, summary, body) to the file named by its argument.
//
// Usage: velk_e2e_notifications LOG   (runs until ended; says "ready" on standard output)
#include <gio/gio.h>

#include <string>

#include "bus_service.h"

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
    velk::test::write_log_line("{\"app\": " + json_string(app) + ", \"summary\": " +
                               json_string(summary) + ", \"body\": " + json_string(body) + "}");
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", ++last_id));
  } else {
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }
}

}  // namespace

int main(int argc, char** argv) {
  return velk::test::run_bus_service(
      {"org.freedesktop.Notifications", "/org/freedesktop/Notifications", INTERFACE, on_call}, argc,
      argv);
}
