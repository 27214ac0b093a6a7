// The keys and mouse buttons players know from browsers, which WebKitGTK does not give a window of
// its own accord: reload, zoom, back and forward, full screen. A page that handles a key itself
// (calls preventDefault on it) keeps it, as in a browser, except Alt with an arrow (see BINDINGS).
#pragma once

#include <gdk/gdk.h>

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

// Connects the keys, the mouse's back and forward buttons and Ctrl with the wheel to the window.
// Its toplevel and web view must exist.
void add_browser_keys(detail::window_state& window);

}  // namespace velk::shell::gtk
