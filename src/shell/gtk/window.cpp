// Windows of the GTK backend: a toplevel holding one web view.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "shell/gtk/browser_keys.h"
#include "shell/gtk/closing.h"
#include "shell/gtk/command_channel.h"
#include "shell/gtk/compat.h"
#include "shell/gtk/heap_trim.h"
#include "shell/gtk/navigation.h"
#include "shell/gtk/page_requests.h"
#include "shell/gtk/permissions.h"
#include "shell/gtk/reconnect.h"
#include "shell/gtk/screen_awake.h"
#include "shell/gtk/state.h"
#include "shell/gtk/url_opener.h"
#include "shell/gtk/web_process.h"
#include "shell/local_origin.h"
#include "shell/shell.h"
#include "url/url.h"

namespace velk::shell {

namespace {

GdkRGBA to_gdk(color value) {
  constexpr double MAX = 255.0;
  return GdkRGBA{value.r / MAX, value.g / MAX, value.b / MAX, value.a / MAX};
}

void on_destroy(GtkWidget* /*widget*/, gpointer data) {
  auto* dying = static_cast<detail::window_state*>(data);
  if (dying->web_view != nullptr) {
    g_signal_handlers_disconnect_by_data(dying->web_view, dying);
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(dying->web_view),
                                         dying);
  }
  gtk::release_navigation(*dying);
  gtk::release_downloads(*dying);
  dying->permissions.reset();
  dying->input.reset();
  gtk::let_screen_sleep(*dying);
  gtk::release_reconnect(*dying);
  dying->window = nullptr;
  dying->web_view = nullptr;
  dying->crash_bar = nullptr;
  dying->open_failed_bar = nullptr;
  dying->open_failed_address = nullptr;
  if (const auto app = dying->app.lock()) {
    std::erase_if(app->windows, [dying](const auto& kept) { return kept.get() == dying; });
  }
}

template <typename handler>
void connect(gpointer instance, const char* signal, handler* reaction, detail::window_state& window,
             GConnectFlags flags = G_CONNECT_DEFAULT) {
  g_signal_connect_data(instance, signal, G_CALLBACK(reaction), &window, nullptr, flags);
}

// Every signal of the window and its view, in one place. Handlers of one signal run in the order
// connected; where that matters, the line before says why.
void connect_signals(detail::window_state& window) {
  WebKitWebView* view = window.web_view;
  // Each navigation is noted for the downloads it may start, whoever then decides it. The off
  // notice's reload is turned into a try of the address it stands for before the navigation guard
  // judges it, and the guard comes next: it may end the signal. What it leaves to the engine goes
  // ahead, the game's pages with their autoplay policy.
  connect(view, "decide-policy", gtk::downloads::on_decide_policy, window);
  connect(view, "decide-policy", gtk::reconnect::on_decide_policy, window);
  connect(view, "decide-policy", gtk::navigation::on_decide_policy, window);
  connect(view, "decide-policy", gtk::permissions::on_decide_policy, window);
  // A failed load is either the server's (the off notice takes its place) or one the guard blocked;
  // each handler leaves the other's alone.
  connect(view, "load-failed", gtk::reconnect::on_load_failed, window);
  connect(view, "load-failed", gtk::navigation::on_load_failed, window);
  connect(view, "load-failed-with-tls-errors", gtk::reconnect::on_tls_errors, window);
  // The reconnect watch sees each load's events before the guard, which may start another load from
  // its handler (to put a refused page right).
  connect(view, "load-changed", gtk::reconnect::on_load_changed, window);
  connect(view, "load-changed", gtk::navigation::on_load_changed, window);
  connect(view, "load-changed", gtk::permissions::on_load_changed, window);
  connect(view, "load-changed", gtk::heap_trim::on_load_changed, window);
  connect(view, "load-changed", gtk::web_process::on_load_changed, window);
  connect(view, "load-changed", gtk::browser_keys::on_load_changed, window);
  connect(view, "web-process-terminated", gtk::web_process::on_terminated, window);
  connect(view, "create", gtk::page_requests::on_create, window);
  connect(view, "print", gtk::page_requests::on_print, window);
  connect(view, "permission-request", gtk::permissions::on_request, window);
  connect(view, "context-menu", gtk::permissions::on_context_menu, window);
  // The player's presses are counted before anything else sees them, since the view's own handling
  // may keep an event from going further.
  for (const char* press : {"button-press-event", "key-press-event", "touch-event"}) {
    connect(view, press, gtk::navigation::count_press, window);
  }
  connect(view, "button-press-event", gtk::browser_keys::on_button_press, window);
  connect(view, "button-release-event", gtk::browser_keys::on_button_release, window);
  // The toplevel hands a key to the page in its own handler: Alt with an arrow is taken before it,
  // the other browser keys only if the page left the key alone (gtk/browser_keys.h).
  connect(window.window, "key-press-event", gtk::browser_keys::on_key_press_before_page, window);
  connect(window.window, "key-press-event", gtk::browser_keys::on_key_press_after_page, window,
          G_CONNECT_AFTER);
  // The player's close asks the page first; the engine says when the page let the view go.
  connect(window.window, "delete-event", gtk::closing::on_delete, window);
  connect(view, "close", gtk::closing::on_close, window);
  connect(view, "script-dialog", gtk::closing::on_script_dialog, window);
  connect(window.window, "window-state-event", gtk::screen_awake::on_window_state, window);
  connect(window.window, "destroy", on_destroy, window);
}

// A message handler's signal, under the name its part registered.
template <typename handler>
void connect_message(WebKitUserContentManager* content, const char* name, handler* reaction,
                     detail::window_state& window) {
  const std::string signal = std::string("script-message-received::") + name;
  connect(content, signal.c_str(), reaction, window);
}

// Every message the view's scripts post to the shell, in one place. A part registers its handler's
// name (and its script) only where it can; under a name that is not registered nothing arrives.
void connect_messages(const std::shared_ptr<detail::window_state>& window) {
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(window->web_view);
  connect_message(content, gtk::navigation::MESSAGE_HANDLER, gtk::navigation::on_navigation_message,
                  *window);
  connect_message(content, gtk::permissions::MESSAGE_HANDLER, gtk::permissions::note_pressed_frame,
                  *window);
  connect_message(content, gtk::browser_keys::MESSAGE_HANDLER, gtk::browser_keys::on_input,
                  *window);
  // The command channel's requests wait for an answer, and one may come while the window goes away:
  // its handler holds the window weakly, and on_destroy leaves it connected.
  const std::string channel =
      std::string("script-message-with-reply-received::") + gtk::command_channel::ROUTE;
  g_signal_connect_data(
      content, channel.c_str(), G_CALLBACK(gtk::command_channel::on_request),
      new std::weak_ptr<detail::window_state>(window),
      [](gpointer data, GClosure* /*closure*/) {
        delete static_cast<std::weak_ptr<detail::window_state>*>(data);
      },
      G_CONNECT_DEFAULT);
}

void set_background(GtkWidget* widget, color value) {
  const auto provider = gtk::gobject_ptr<GtkCssProvider>::adopt(gtk_css_provider_new());
  char css[96];
  (void)std::snprintf(css, sizeof css, "window { background-color: rgba(%u,%u,%u,%.3f); }",
                      unsigned{value.r}, unsigned{value.g}, unsigned{value.b}, value.a / 255.0);
  gtk_css_provider_load_from_data(provider.get(), css, -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(widget),
                                 GTK_STYLE_PROVIDER(provider.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

void set_icon(GtkWindow* window, const std::optional<rgba_image>& icon) {
  if (!icon || icon->width == 0 || icon->height == 0 ||
      icon->pixels.size() != std::size_t{icon->width} * icon->height * 4) {
    return;
  }
  // The pixbuf borrows the context's pixels, which live as long as the application.
  const auto pixbuf = gtk::gobject_ptr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_data(
      icon->pixels.data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon->width),
      static_cast<int>(icon->height), static_cast<int>(icon->width * 4), nullptr, nullptr));
  gtk_window_set_icon(window, pixbuf.get());
}

}  // namespace

result<std::shared_ptr<detail::window_state>> detail::app_state::create_window(
    window_options options) {
  detail::app_state& running = *this;
  if (app{shared_from_this()}.find_window(options.label)) {
    return error{"a window labelled \"" + options.label + "\" exists already"};
  }
  if (!running.web_context) {
    return error{"the web engine is not running"};
  }
  auto state = std::make_shared<detail::window_state>();
  state->label = options.label;
  state->scope = std::move(options.scope);
  state->on_navigation = std::move(options.on_navigation);
  state->reconnect_scope = std::move(options.reconnect_scope);
  state->game_origin = std::move(options.game_origin);
  state->app = weak_from_this();

  GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* gtk_window = GTK_WINDOW(widget);
  gtk_window_set_title(gtk_window, options.title.c_str());
  gtk_window_set_default_size(gtk_window, options.inner_size.width, options.inner_size.height);
  gtk::compat::set_size_limits(gtk_window,
                               options.min_inner_size ? options.min_inner_size->width : 0,
                               options.min_inner_size ? options.min_inner_size->height : 0,
                               options.max_inner_size ? options.max_inner_size->width : 0,
                               options.max_inner_size ? options.max_inner_size->height : 0);
  set_background(widget, options.window_background);
  set_icon(gtk_window, running.context.default_window_icon);

  // Scripts for the top frame at document start: the window's own (the command channel adds its
  // page script itself).
  const auto content =
      gtk::gobject_ptr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  gtk::install_command_channel(running, content.get());
  auto add_script = [&content](const std::string& source) {
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content.get(), script);
    webkit_user_script_unref(script);
  };
  std::for_each(options.main_frame_scripts.begin(), options.main_frame_scripts.end(), add_script);

  const auto settings = gtk::gobject_ptr<WebKitSettings>::adopt(webkit_settings_new());
  if (!options.user_agent.empty()) {
    webkit_settings_set_user_agent(settings.get(), options.user_agent.c_str());
  }
  // The inspector is for developers: a release build has none (no key, no menu item opens it).
#ifdef NDEBUG
  webkit_settings_set_enable_developer_extras(settings.get(), FALSE);
#else
  webkit_settings_set_enable_developer_extras(settings.get(), TRUE);
#endif
  // getUserMedia for the game, which asks the player (gtk/permissions.h).
  webkit_settings_set_enable_media_stream(settings.get(), TRUE);

  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context",
                                            running.web_context.get(), "user-content-manager",
                                            content.get(), "settings", settings.get(), nullptr));
  // Before anything is loaded, so that the first frame is already this colour.
  const GdkRGBA background = to_gdk(options.webview_background);
  webkit_web_view_set_background_color(view, &background);

  state->window = gtk_window;
  state->web_view = view;
  gtk::watch_downloads(*state);
  gtk::watch_reconnect(*state, running.language);
  gtk::guard_navigation(state, running.context.identifier, local_address(options.first_page));
  gtk::answer_permissions(state);
  gtk::watch_browser_input(state);
  connect_signals(*state);
  connect_messages(state);

  // The bars about a failing web process and an address the browser did not get sit above the web
  // view, which takes the rest.
  GtkWidget* layout = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_start(GTK_BOX(layout), gtk::watch_web_process(*state, running.language), FALSE,
                     FALSE, 0);
  gtk_box_pack_start(GTK_BOX(layout), gtk::make_open_failed_bar(*state, running.language), FALSE,
                     FALSE, 0);
  gtk_box_pack_start(GTK_BOX(layout), GTK_WIDGET(view), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(widget), layout);
  gtk_application_add_window(running.application.get(), gtk_window);
  running.windows.push_back(state);
  gtk_widget_show_all(widget);

  // The first page is judged like every other load the shell starts.
  if (auto first = url::parse(local_address(options.first_page))) {
    gtk::start_navigation(*state, *first);
  }
  return state;
}

// ---- window ----

namespace detail {

result<void> window_state::navigate(const url::url& target) {
  if (web_view == nullptr) {
    return error{"the window is gone"};
  }
  gtk::start_navigation(*this, target);
  return {};
}

result<void> window_state::restore() {
  if (window == nullptr) {
    return error{"the window is gone"};
  }
  gtk_window_deiconify(window);
  return {};
}

result<void> window_state::focus() {
  if (window == nullptr) {
    return error{"the window is gone"};
  }
  gtk_window_present(window);
  return {};
}

}  // namespace detail

}  // namespace velk::shell
