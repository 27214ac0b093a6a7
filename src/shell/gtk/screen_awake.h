// The screen stays on while the game is in full screen: a game played with a gamepad is no user
// activity to the desktop, which would otherwise blank the screen. The desktop is asked under the
// program's identifier, through the desktop portal where one runs and the session manager
// otherwise, and told again when full screen ends and when the window closes.
#pragma once

#include <gtk/gtk.h>

namespace velk::shell::detail {
struct window_state;
}

namespace velk::shell::gtk {

// Gives the window's request back, if it holds one (the window is closing).
void let_screen_sleep(detail::window_state& window);

namespace screen_awake {
// The toplevel's window-state-event (data: the window_state).
gboolean on_window_state(GtkWidget* widget, GdkEventWindowState* event, gpointer data);
}  // namespace screen_awake

}  // namespace velk::shell::gtk
