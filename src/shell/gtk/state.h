// The GTK backend's state behind the shell interface.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/backend.h"
#include "shell/gtk/gobject_ptr.h"
#include "shell/leave_question.h"
#include "shell/reload_limit.h"
#include "shell/shell.h"

namespace velk::shell::gtk {
struct navigation_guard;
struct download_watch;
struct permission_watch;
struct reconnect_watch;
struct input_watch;
struct screen_hold;
namespace launcher {
struct sandbox_run;
}  // namespace launcher
}  // namespace velk::shell::gtk

namespace velk::shell::detail {

struct window_state : window_common {
  // Owned by GTK (a toplevel lives until destroyed); both are cleared when the window is destroyed.
  GtkWindow* window = nullptr;
  WebKitWebView* web_view = nullptr;
  // Which navigations reach on_navigation (gtk/navigation.h).
  std::shared_ptr<gtk::navigation_guard> navigation;
  // Reloads after the web process ended, and the bar shown when they stop (gtk/web_process.h);
  // the bar is a child of the window.
  reload_limit reloads;
  GtkWidget* crash_bar = nullptr;
  // The bar saying that an address could not be opened in the browser, and its address label
  // (gtk/url_opener.h); children of the window.
  GtkWidget* open_failed_bar = nullptr;
  GtkWidget* open_failed_address = nullptr;
  // Whether the pointer is locked, and how far a Ctrl+scroll has gone (gtk/browser_keys.h).
  std::shared_ptr<gtk::input_watch> input;
  // Which navigations the user started, for the downloads they start (gtk/downloads.cpp).
  std::shared_ptr<gtk::download_watch> downloads;
  // The frame that the player last pressed in, for its permission requests (gtk/permissions.h).
  std::shared_ptr<gtk::permission_watch> permissions;
  // The notice in place of a game page that could not be reached, and the tries to get it back
  // (gtk/reconnect.h).
  std::shared_ptr<gtk::reconnect_watch> reconnect;

  // The player's closes, which ask the page first (gtk/closing.h): whether a close waits for the
  // page's answer.
  close_asks closes;
  bool close_requested = false;
  // The window's request to keep the screen on in full screen (gtk/screen_awake.h).
  std::shared_ptr<gtk::screen_hold> screen_hold;

  [[nodiscard]] bool is_open() const { return window != nullptr; }
  void close() const { gtk_widget_destroy(GTK_WIDGET(window)); }
  result<void> navigate(const url::url& target);
  result<void> restore();
  result<void> focus();
};

struct app_state : app_common, std::enable_shared_from_this<app_state> {
  gtk::gobject_ptr<GtkApplication> application;
  // Owns the identifier on the session bus: registered by the launch, before the toolkit is loaded.
  gtk::gobject_ptr<GApplication> instance;
  gtk::gobject_ptr<WebKitWebContext> web_context;
  // The web view's first language, which pages see as navigator.language.
  std::string language;
  // The command channel's key for this run (gtk/command_channel.h).
  std::string channel_key;
  // Environment variables the launch set for the web engine alone (launcher/module.h).
  std::vector<std::string> engine_only_environment;
  // The process's argument list, program path first, as the launch read it (launcher/args.h).
  std::vector<std::string> launch_args;

  // The player's answers about the camera and the microphone, kept until the program ends, and
  // whether the question is on screen (gtk/permissions.h).
  std::optional<bool> camera_allowed;
  std::optional<bool> microphone_allowed;
  bool capture_question_open = false;

  bool setup_called = false;
  int exit_status = 0;

  result<std::shared_ptr<window_state>> create_window(window_options options);
  [[nodiscard]] std::vector<std::string> args() const { return launch_args; }
  // Without waiting; a launch that fails is shown in the window (gtk/url_opener.cpp).
  void open_url(std::string_view address);
};

}  // namespace velk::shell::detail

namespace velk::shell::gtk {

// Built-in facilities, initialised before the program's own (one file each).
result<void> init_display();
// Turns the engine's sandbox on where the launch's trial of it succeeded.
result<void> init_web_context(detail::app_state& state, const launcher::sandbox_run& sandbox);

// Downloads (gtk/downloads.cpp): the context's handler, set up once with the web context, and each
// window's part, released when the window is destroyed.
void answer_downloads(detail::app_state& state);
void watch_downloads(detail::window_state& window);
void release_downloads(detail::window_state& window);
namespace downloads {
// The view's decide-policy signal, connected by window.cpp ahead of the navigation guard's (which
// may end the signal): notes each navigation, decides nothing.
gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data);
}  // namespace downloads

}  // namespace velk::shell::gtk
