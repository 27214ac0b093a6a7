// The URL opener: hands an address to the desktop's default handler for its scheme (the user's
// browser for http and https) through GIO, without waiting. The launch carries GDK's startup
// notification (a startup id on X11, an activation token on Wayland), so that the desktop brings
// the browser to the front; a launch that fails is shown in the window.
#include "shell/gtk/url_opener.h"

#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif
#include <gio/gio.h>
#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <string_view>

#include "shell/crash_notice.h"
#include "shell/gtk/gobject_ptr.h"
#include "shell/gtk/state.h"
#include "shell/shell.h"

namespace velk::shell {

namespace {

constexpr gint COPY = 1;

// What a launch under way needs when it ends: the application may be gone by then.
struct launch_under_way {
  std::weak_ptr<detail::app_state> app;
  std::string address;
};

void show_open_failed(detail::window_state& window, const std::string& address) {
  if (window.open_failed_bar == nullptr || window.open_failed_address == nullptr) {
    return;
  }
  gtk_label_set_text(GTK_LABEL(window.open_failed_address), address.c_str());
  gtk_widget_show(window.open_failed_bar);
}

void on_launched(GObject* /*source*/, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<launch_under_way> launch(static_cast<launch_under_way*>(data));
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri_finish(result, &error) != FALSE) {
    return;
  }
  g_clear_error(&error);  // its text is for developers, and may carry the address
  const auto app = launch->app.lock();
  if (!app) {
    return;
  }
  for (const auto& window : app->windows) {
    if (window && window->is_open()) {
      show_open_failed(*window, launch->address);
      return;
    }
  }
}

void on_bar_response(GtkInfoBar* bar, gint response, gpointer data) {
  auto& window = *static_cast<detail::window_state*>(data);
  if (response == COPY && window.open_failed_address != nullptr) {
    const gchar* address = gtk_label_get_text(GTK_LABEL(window.open_failed_address));
    gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), address, -1);
    return;
  }
  gtk_widget_hide(GTK_WIDGET(bar));
  // The keys belong to the page again.
  if (window.web_view != nullptr) {
    gtk_widget_grab_focus(GTK_WIDGET(window.web_view));
  }
}

// GLib before 2.76 hands a Wayland activation token to the program it starts only as
// DESKTOP_STARTUP_ID, while browsers look for XDG_ACTIVATION_TOKEN: there the token is asked for
// here, for the handler that GIO is about to start, and passed on under that name too.
void pass_token_on(GAppLaunchContext* launching, GdkDisplay* display, std::string_view address) {
#ifdef GDK_WINDOWING_WAYLAND
  if (display == nullptr || !GDK_IS_WAYLAND_DISPLAY(display) ||
      glib_check_version(2, 76, 0) == nullptr) {
    return;
  }
  const std::string scheme(address.substr(0, address.find(':')));
  const auto handler =
      gtk::gobject_ptr<GAppInfo>::adopt(g_app_info_get_default_for_uri_scheme(scheme.c_str()));
  if (!handler) {
    return;
  }
  gchar* token = g_app_launch_context_get_startup_notify_id(launching, handler.get(), nullptr);
  if (token != nullptr) {
    g_app_launch_context_setenv(launching, "XDG_ACTIVATION_TOKEN", token);
    g_free(token);
  }
#else
  (void)launching;
  (void)display;
  (void)address;
#endif
}

}  // namespace

void detail::app_state::open_url(std::string_view address) {
  auto launch =
      std::make_unique<launch_under_way>(launch_under_way{weak_from_this(), std::string(address)});
  // GDK's context makes the startup notification; without a display (never while a window is
  // open) GIO's plain one still launches.
  GdkDisplay* display = gdk_display_get_default();
  gtk::gobject_ptr<GAppLaunchContext> launching =
      display != nullptr ? gtk::gobject_ptr<GAppLaunchContext>::adopt(
                               G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display)))
                         : gtk::gobject_ptr<GAppLaunchContext>::adopt(g_app_launch_context_new());
  if (display != nullptr) {
    // The player's press that asked for the address, when there is one, lets the desktop raise
    // the browser over the game.
    gdk_app_launch_context_set_timestamp(GDK_APP_LAUNCH_CONTEXT(launching.get()),
                                         gtk_get_current_event_time());
  }
  pass_token_on(launching.get(), display, address);
  // The browser gets the environment the client was started with, without what the launch set
  // for the web engine alone.
  for (const auto& name : engine_only_environment) {
    g_app_launch_context_unsetenv(launching.get(), name.c_str());
  }
  const std::string text = launch->address;
  g_app_info_launch_default_for_uri_async(text.c_str(), launching.get(), nullptr, on_launched,
                                          launch.release());
}

namespace gtk {

GtkWidget* make_open_failed_bar(detail::window_state& window, const std::string& language) {
  const open_failed_notice texts = open_failed_notice_for(language);
  GtkWidget* bar = gtk_info_bar_new();
  gtk_info_bar_set_message_type(GTK_INFO_BAR(bar), GTK_MESSAGE_WARNING);
  gtk_info_bar_set_show_close_button(GTK_INFO_BAR(bar), TRUE);
  GtkWidget* content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
  GtkWidget* message = gtk_label_new(std::string(texts.message).c_str());
  gtk_label_set_line_wrap(GTK_LABEL(message), TRUE);
  gtk_label_set_xalign(GTK_LABEL(message), 0);
  // The address as it is, selectable, on as many lines as it takes.
  GtkWidget* address = gtk_label_new("");
  gtk_label_set_selectable(GTK_LABEL(address), TRUE);
  gtk_label_set_line_wrap(GTK_LABEL(address), TRUE);
  gtk_label_set_line_wrap_mode(GTK_LABEL(address), PANGO_WRAP_CHAR);
  gtk_label_set_xalign(GTK_LABEL(address), 0);
  gtk_box_pack_start(GTK_BOX(content), message, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(content), address, FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(bar))), content);
  gtk_widget_show_all(content);
  gtk_info_bar_add_button(GTK_INFO_BAR(bar), std::string(texts.copy).c_str(), COPY);
  // Shown only when a launch fails, whatever shows the window.
  gtk_widget_set_no_show_all(bar, TRUE);
  g_signal_connect_data(bar, "response", G_CALLBACK(on_bar_response), &window, nullptr,
                        G_CONNECT_DEFAULT);
  window.open_failed_bar = bar;
  window.open_failed_address = address;
  return bar;
}

}  // namespace gtk

}  // namespace velk::shell
