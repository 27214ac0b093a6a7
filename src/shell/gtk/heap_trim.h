// Once a page has loaded, the shell's own process hands back to the system the heap memory it
// holds free. Building the window and the engine's side of it (the toolkit's theme and fonts, the
// rule list's compilation) frees much of what it allocated, and the C library keeps those pages for
// a reuse that, after start-up, barely comes.
#pragma once

#include <webkit2/webkit2.h>

namespace velk::shell::gtk {

namespace heap_trim {
// The view's load-changed signal (window.cpp connects it).
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data);
}  // namespace heap_trim

}  // namespace velk::shell::gtk
