// When the web engine's process ends under a window (a crash, or the memory limit), the window
// loads its page again, a bounded number of times; past that it shows a bar saying what happened,
// with a button that tries again.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

namespace velk::shell::detail {
struct window_state;
}

namespace velk::shell::gtk {

// Watches the window's web view and makes the bar, hidden, for the caller to place above the web
// view. `language` is the web view's first language.
[[nodiscard]] GtkWidget* watch_web_process(detail::window_state& window,
                                           const std::string& language);

enum class cache_use { allowed, bypassed };

// The player asks for the page again (the bar's button, or a reload key): the bar goes and earlier
// endings no longer count.
void reload_page(detail::window_state& window, cache_use cache);

namespace web_process {
// The view's signals, connected by window.cpp in the order they must run (data: the window_state).
void on_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data);
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data);
}  // namespace web_process

}  // namespace velk::shell::gtk
