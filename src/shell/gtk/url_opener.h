// The URL opener's bar: when the desktop could not open an address in the browser, the window says
// so above the web view, with the address to copy.
#pragma once

#include <gtk/gtk.h>

#include <string>

namespace velk::shell::detail {
struct window_state;
}

namespace velk::shell::gtk {

// Makes the window's bar, hidden, for the caller to place above the web view. `language` is the
// web view's first language.
[[nodiscard]] GtkWidget* make_open_failed_bar(detail::window_state& window,
                                              const std::string& language);

}  // namespace velk::shell::gtk
