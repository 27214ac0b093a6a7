// The browser keys of the window (shell/browser_keys.h) on WebKitGTK, which gives a window none of
// its own accord. Every input reaches the page first; the window acts on it only when the page did
// not prevent its default, and never while the pointer is locked.
//
// Keys come back to the toplevel after the page only when the page left them alone. The engine
// reports every arrow key as handled by the page (its own default scrolls), so whether a page kept
// Alt+Left cannot be known: Alt with an arrow stays the window's before the page sees it. Ctrl with
// the wheel never comes back from the engine at all: a script of ours, in an isolated world of
// every frame, reports those the page left alone, and whether the pointer is locked. The engine
// would give pages the mouse's side buttons as a left press, so the shell keeps them from it and
// the same script gives them to the page as browsers do (buttons 3 and 4), and says whether the
// page kept them.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>

#include "shell/browser_keys.h"

namespace velk::shell::detail {
struct window_state;
}

namespace velk::shell::gtk {

// The table's input for a key value (Caps Lock and the keypad's arrows make no difference), and
// the table's modifier bits for a modifier state (Num Lock and Caps Lock left out).
[[nodiscard]] browser_input input_of_key(guint keyval);
[[nodiscard]] unsigned modifiers_of(guint state);

// Each window's part: the input script and its message handler. Set up before the window loads
// anything.
void watch_browser_input(const std::shared_ptr<detail::window_state>& window);

// The keys on the toplevel, before and after the page has had them, the view's button presses and
// the input script's messages; window.cpp connects them.
namespace browser_keys {
// The input script's message handler, in an isolated world of every frame.
inline constexpr const char* MESSAGE_HANDLER = "velkarithe_input";
gboolean on_key_press_before_page(GtkWidget* widget, GdkEventKey* event, gpointer data);
gboolean on_key_press_after_page(GtkWidget* widget, GdkEventKey* event, gpointer data);
gboolean on_button_press(GtkWidget* widget, GdkEventButton* event, gpointer data);
gboolean on_button_release(GtkWidget* widget, GdkEventButton* event, gpointer data);
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data);
void on_input(WebKitUserContentManager* manager, WebKitJavascriptResult* message, gpointer data);
}  // namespace browser_keys

}  // namespace velk::shell::gtk
