// Closing the window asks the page first, as browsers do: the page's beforeunload may ask the
// player to stay. The question is the window's own, in the start page's two languages; a second
// close soon after closes at once (shell/leave_question.h). Only the player's closes ask: the
// program's own, and the end of the process (a signal, the session ending), never do.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace velk::shell::detail {
struct window_state;
}

namespace velk::shell::gtk::closing {

// The toplevel's delete-event, and the view's close and script-dialog signals (data: the
// window_state).
gboolean on_delete(GtkWidget* widget, GdkEvent* event, gpointer data);
void on_close(WebKitWebView* view, gpointer data);
gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer data);

}  // namespace velk::shell::gtk::closing
