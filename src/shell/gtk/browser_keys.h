// The keys and mouse buttons players know from browsers, which WebKitGTK does not give a window of
// its own accord: reload, zoom, back and forward, full screen. A page that handles a key itself
// (calls preventDefault on it) keeps it, as in a browser, except Alt with an arrow (see BINDINGS).
#pragma once

#include <gtk/gtk.h>

#include <optional>

namespace velk::shell::detail {
struct window_state;
}

namespace velk::shell::gtk {

enum class browser_action {
  reload,
  reload_bypassing_cache,
  zoom_in,
  zoom_out,
  zoom_reset,
  back,
  forward,
  toggle_fullscreen,
};

// Most keys go to the page first and act only when the page left them alone; a few act before the
// page sees them.
enum class key_turn { after_page, before_page };

// What a key press asks for, given its key value and modifier state, at that turn; nothing for
// other keys.
[[nodiscard]] std::optional<browser_action> key_action(guint keyval, GdkModifierType state,
                                                       key_turn turn);

// The keys on the toplevel, before and after the page has had them, and the mouse's back and
// forward buttons and Ctrl with the wheel on the web view; window.cpp connects them.
namespace browser_keys {
gboolean on_key_press_before_page(GtkWidget* widget, GdkEventKey* event, gpointer data);
gboolean on_key_press_after_page(GtkWidget* widget, GdkEventKey* event, gpointer data);
gboolean on_button_press(GtkWidget* widget, GdkEventButton* event, gpointer data);
gboolean on_scroll(GtkWidget* widget, GdkEventScroll* event, gpointer data);
}  // namespace browser_keys

}  // namespace velk::shell::gtk
