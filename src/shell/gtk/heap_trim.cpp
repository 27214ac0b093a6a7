#include "shell/gtk/heap_trim.h"

#include <malloc.h>

namespace velk::shell::gtk {

namespace {

// The heap is the process's, so one trim serves every window that finished a load meanwhile.
bool trim_pending = false;

gboolean trim(gpointer /*data*/) {
  trim_pending = false;
  (void)malloc_trim(0);
  return G_SOURCE_REMOVE;
}

}  // namespace

namespace heap_trim {

void on_load_changed(WebKitWebView* /*view*/, WebKitLoadEvent event, gpointer /*data*/) {
  if (event == WEBKIT_LOAD_FINISHED && !trim_pending) {
    trim_pending = true;
    // After whatever else the main loop has to do: a page's input and painting come first.
    g_idle_add_full(G_PRIORITY_LOW, trim, nullptr, nullptr);
  }
}

}  // namespace heap_trim

}  // namespace velk::shell::gtk
