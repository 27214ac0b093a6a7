#include "shell/gtk/screen_awake.h"

#include <gio/gio.h>
#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "shell/gtk/state.h"
#include "shell/languages.h"

namespace velk::shell::gtk {

namespace {

constexpr const char* PORTAL = "org.freedesktop.portal.Desktop";
constexpr const char* PORTAL_PATH = "/org/freedesktop/portal/desktop";
constexpr const char* SESSION_MANAGER = "org.gnome.SessionManager";
constexpr const char* SESSION_MANAGER_PATH = "/org/gnome/SessionManager";
// Both number "the screen stays on" (idle) so.
constexpr guint32 IDLE = 8;
constexpr int CALL_TIMEOUT_MS = 5000;

}  // namespace

// One window's request to keep the screen on, which outlives the window while an answer is under
// way: a request the window no longer wants is given back as soon as it is granted.
struct screen_hold {
  GDBusConnection* bus = nullptr;  // the process's session bus, held
  std::string identifier;
  bool wanted = false;
  bool asking = false;
  std::string portal_request;  // the portal's request object while it holds the screen
  std::uint32_t cookie = 0;    // the session manager's, while it holds the screen

  ~screen_hold() {
    if (bus != nullptr) {
      g_object_unref(bus);
    }
  }
};

namespace {

void give_back(screen_hold& hold) {
  if (!hold.portal_request.empty()) {
    g_dbus_connection_call(hold.bus, PORTAL, hold.portal_request.c_str(),
                           "org.freedesktop.portal.Request", "Close", nullptr, nullptr,
                           G_DBUS_CALL_FLAGS_NO_AUTO_START, CALL_TIMEOUT_MS, nullptr, nullptr,
                           nullptr);
    hold.portal_request.clear();
  }
  if (hold.cookie != 0) {
    g_dbus_connection_call(hold.bus, SESSION_MANAGER, SESSION_MANAGER_PATH, SESSION_MANAGER,
                           "Uninhibit", g_variant_new("(u)", hold.cookie), nullptr,
                           G_DBUS_CALL_FLAGS_NO_AUTO_START, CALL_TIMEOUT_MS, nullptr, nullptr,
                           nullptr);
    hold.cookie = 0;
  }
}

// The answer has come: keep what was granted while the window still wants it.
void granted(screen_hold& hold) {
  hold.asking = false;
  if (!hold.wanted) {
    give_back(hold);
  }
}

void on_session_manager_answer(GObject* bus, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<std::shared_ptr<screen_hold>> kept(
      static_cast<std::shared_ptr<screen_hold>*>(data));
  screen_hold& hold = **kept;
  GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, nullptr);
  if (answer != nullptr) {
    g_variant_get(answer, "(u)", &hold.cookie);
    g_variant_unref(answer);
  }
  granted(hold);
}

struct portal_ask {
  std::shared_ptr<screen_hold> hold;
  std::string reason;
  guint32 toplevel = 0;
};

void ask_session_manager(std::unique_ptr<portal_ask> ask) {
  screen_hold& hold = *ask->hold;
  g_dbus_connection_call(
      hold.bus, SESSION_MANAGER, SESSION_MANAGER_PATH, SESSION_MANAGER, "Inhibit",
      g_variant_new("(susu)", hold.identifier.c_str(), ask->toplevel, ask->reason.c_str(), IDLE),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, CALL_TIMEOUT_MS, nullptr,
      on_session_manager_answer, new std::shared_ptr<screen_hold>(std::move(ask->hold)));
}

// No portal (or one without this interface): the session manager, where one runs.
void on_portal_answer(GObject* bus, GAsyncResult* result, gpointer data) {
  std::unique_ptr<portal_ask> ask(static_cast<portal_ask*>(data));
  GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, nullptr);
  if (answer == nullptr) {
    ask_session_manager(std::move(ask));
    return;
  }
  const gchar* request = nullptr;
  g_variant_get(answer, "(&o)", &request);
  ask->hold->portal_request = request;
  g_variant_unref(answer);
  granted(*ask->hold);
}

void ask(const std::shared_ptr<screen_hold>& hold, GtkWindow* window, const std::string& reason) {
  hold->asking = true;
  auto request = std::make_unique<portal_ask>(portal_ask{hold, reason});
  std::string parent;
#ifdef GDK_WINDOWING_X11
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  if (surface != nullptr && GDK_IS_X11_WINDOW(surface)) {
    const auto xid = gdk_x11_window_get_xid(surface);
    request->toplevel = static_cast<guint32>(xid);
    gchar* text = g_strdup_printf("x11:%lx", xid);
    parent = text;
    g_free(text);
  }
#else
  (void)window;
#endif
  // The portal learns who asks from the registry of host applications, where it has one; an
  // older portal refuses the call, which changes nothing.
  static bool registered = false;
  if (!std::exchange(registered, true)) {
    GVariantBuilder none;
    g_variant_builder_init(&none, G_VARIANT_TYPE_VARDICT);
    g_dbus_connection_call(hold->bus, PORTAL, PORTAL_PATH, "org.freedesktop.host.portal.Registry",
                           "Register", g_variant_new("(sa{sv})", hold->identifier.c_str(), &none),
                           nullptr, G_DBUS_CALL_FLAGS_NONE, CALL_TIMEOUT_MS, nullptr, nullptr,
                           nullptr);
  }
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "reason", g_variant_new_string(reason.c_str()));
  g_dbus_connection_call(hold->bus, PORTAL, PORTAL_PATH, "org.freedesktop.portal.Inhibit",
                         "Inhibit", g_variant_new("(sua{sv})", parent.c_str(), IDLE, &options),
                         G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, CALL_TIMEOUT_MS, nullptr,
                         on_portal_answer, request.release());
}

}  // namespace

void let_screen_sleep(detail::window_state& window) {
  if (!window.screen_hold) {
    return;
  }
  window.screen_hold->wanted = false;
  if (!window.screen_hold->asking) {
    give_back(*window.screen_hold);
  }
}

namespace screen_awake {

gboolean on_window_state(GtkWidget* /*widget*/, GdkEventWindowState* event, gpointer data) {
  auto& window = *static_cast<detail::window_state*>(data);
  if ((event->changed_mask & GDK_WINDOW_STATE_FULLSCREEN) == 0) {
    return GDK_EVENT_PROPAGATE;
  }
  const bool full_screen = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  const auto app = window.app.lock();
  if (!full_screen || !app) {
    let_screen_sleep(window);
    return GDK_EVENT_PROPAGATE;
  }
  if (!window.screen_hold) {
    GDBusConnection* bus = g_application_get_dbus_connection(app->instance.get());
    if (bus == nullptr) {
      return GDK_EVENT_PROPAGATE;  // no session bus: no desktop to ask
    }
    window.screen_hold = std::make_shared<screen_hold>();
    window.screen_hold->bus = G_DBUS_CONNECTION(g_object_ref(bus));
    window.screen_hold->identifier = app->context.identifier;
  }
  screen_hold& hold = *window.screen_hold;
  const bool held = hold.asking || !hold.portal_request.empty() || hold.cookie != 0;
  hold.wanted = true;
  if (!held) {
    // The reason is what the desktop may show about who keeps the screen on.
    ask(window.screen_hold, window.window,
        speaks_spanish(app->language) ? "Partida a pantalla completa" : "Playing in full screen");
  }
  return GDK_EVENT_PROPAGATE;
}

}  // namespace screen_awake

}  // namespace velk::shell::gtk
