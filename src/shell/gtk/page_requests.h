// What a window's pages may ask of the desktop beyond navigating: a new window and printing.
// No second window is ever made: a new-window request that a user's click started, for an http or
// https address, opens that address in the user's browser (through the URL opener, when the
// program has one); every other request does nothing. Print requests are refused: a page cannot
// put a modal dialog up again and again.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>

namespace velk::shell::detail {
struct window_state;
}

namespace velk::shell::gtk {

// A middle-click on a link asks for a new tab, though the engine reports it as a navigation of the
// frame: it is answered like a new-window request. True when the action was one (the navigation
// must then be ignored). Either way one press opens at most one address (see take_press).
bool answer_new_tab_click(detail::window_state& window, WebKitNavigationAction* action);

namespace page_requests {
// The view's signals, connected by window.cpp in the order they must run (data: the window_state).
GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer data);
gboolean on_print(WebKitWebView* view, WebKitPrintOperation* operation, gpointer data);
}  // namespace page_requests

}  // namespace velk::shell::gtk
