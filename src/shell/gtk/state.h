// The GTK backend's state behind the shell interface.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <vector>

#include "shell/context.h"
#include "shell/facilities.h"
#include "shell/gtk/built_state.h"
#include "shell/gtk/gobject_ptr.h"
#include "shell/open_guard.h"
#include "shell/reload_limit.h"
#include "shell/shell.h"

namespace velk::shell::gtk {
struct navigation_guard;
struct download_watch;
}  // namespace velk::shell::gtk

namespace velk::shell::detail {

struct window_state {
  std::string label;
  // Owned by GTK (a toplevel lives until destroyed); both are cleared when the window is destroyed.
  GtkWindow* window = nullptr;
  WebKitWebView* web_view = nullptr;
  navigation_callback on_navigation;
  std::weak_ptr<app_state> app;
  // Which navigations reach on_navigation (gtk/navigation.h).
  std::shared_ptr<gtk::navigation_guard> navigation;
  // Reloads after the web process ended, and the bar shown when they stop (gtk/web_process.h);
  // the bar is a child of the window.
  reload_limit reloads;
  GtkWidget* crash_bar = nullptr;
  // How far a Ctrl+scroll on a touchpad has gone since its last zoom step (gtk/browser_keys.h).
  double zoom_scroll = 0;
  // Which navigations the user started, for the downloads they start (gtk/downloads.cpp).
  std::shared_ptr<gtk::download_watch> downloads;
};

struct app_state : std::enable_shared_from_this<app_state> {
  shell::context context;
  gtk::gobject_ptr<GtkApplication> application;
  // Owns the identifier on the session bus: registered by the launch, before the toolkit is loaded.
  gtk::gobject_ptr<GApplication> instance;
  gtk::gobject_ptr<WebKitWebContext> web_context;
  std::vector<std::shared_ptr<window_state>> windows;

  // Set by the facilities while the shell is built.
  second_launch_handler on_second_launch;
  bool url_opener = false;
  open_guard opener_guard;  // every opening passes it
  bool opener_page_script = false;
  // The web view's first language, which pages see as navigator.language.
  std::string language;
  // The command channel's key for this run (gtk/command_channel_gtk.h).
  std::string channel_key;

  setup_hook setup;
  bool setup_called = false;
  int exit_status = 0;
};

}  // namespace velk::shell::detail

namespace velk::shell::gtk {

// Built-in facilities, initialised before the program's own (one file each).
result<void> init_display();
result<void> init_web_context(detail::app_state& state);

// Downloads (gtk/downloads.cpp): the context's handler, set up once with the web context, and each
// window's part, set up before its navigation guard (which may end the policy signal) and released
// when the window is destroyed.
void guard_downloads(detail::app_state& state);
void watch_downloads(detail::window_state& window);
void release_downloads(detail::window_state& window);

// The program's facilities, in the order the builder received them.
result<void> init_single_instance(detail::app_state& state, single_instance_facility facility);
result<void> init_url_opener(detail::app_state& state, url_opener_facility facility);

// The process's argument list, program path first.
std::vector<std::string> process_args();

}  // namespace velk::shell::gtk
