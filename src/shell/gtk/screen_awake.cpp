/*
 * Keeps at most one idle inhibitor per window: entering full screen takes it, leaving gives it
 * back, and the cookie in screen_inhibit, zero when none is held, links the two.
 */
#include "shell/gtk/screen_awake.h"

#include <gtk/gtk.h>

#include "shell/gtk/state.h"
#include "shell/languages.h"

namespace velk::shell::gtk {

void let_screen_sleep(detail::window_state& window) {
  if (window.screen_inhibit == 0) {
    return;
  }
  // With the application already gone there is nothing to call, but the cookie is still cleared.
  if (const auto app = window.app.lock()) {
    gtk_application_uninhibit(app->application.get(), window.screen_inhibit);
  }
  window.screen_inhibit = 0;
}

namespace screen_awake {

gboolean on_window_state(GtkWidget* /*widget*/, GdkEventWindowState* event, gpointer data) {
  auto& window = *static_cast<detail::window_state*>(data);
  if ((event->changed_mask & GDK_WINDOW_STATE_FULLSCREEN) == 0) {
    return GDK_EVENT_PROPAGATE;
  }
  const bool full_screen = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  const auto app = window.app.lock();
  if (!full_screen || !app) {
    let_screen_sleep(window);
  } else if (window.screen_inhibit == 0) {
    // The reason is what the desktop may show about who keeps the screen on.
    const char* reason =
        speaks_spanish(app->language) ? "Partida a pantalla completa" : "Playing in full screen";
    // GTK returns 0 when the request fails, which reads as none held, so the next entry into full
    // screen asks again.
    window.screen_inhibit = gtk_application_inhibit(app->application.get(), window.window,
                                                    GTK_APPLICATION_INHIBIT_IDLE, reason);
  }
  return GDK_EVENT_PROPAGATE;
}

}  // namespace screen_awake

}  // namespace velk::shell::gtk
