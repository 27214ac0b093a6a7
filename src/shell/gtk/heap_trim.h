// Once a page has loaded, the shell's own process hands back to the system the heap memory it
// holds free. Building the window and the engine's side of it (the toolkit's theme and fonts, the
// rule list's compilation) frees much of what it allocated, and the C library keeps those pages for
// a reuse that, after start-up, barely comes.
#pragma once

#include <webkit2/webkit2.h>

namespace velk::shell::gtk {

void trim_heap_after_loads(WebKitWebView* view);

}  // namespace velk::shell::gtk
