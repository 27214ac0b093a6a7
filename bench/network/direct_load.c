/* The floor for a first launch: a bare WebKitGTK view in a window the size of the client's, loading
 * the game page itself (no start page, no probe, no hand-over). With --sandbox the web process runs
 * in the engine's bubblewrap sandbox. It runs until it is ended.
 *
 * usage: velk_direct_load [--sandbox] URL */
#include <gtk/gtk.h>
#include <string.h>
#include <webkit2/webkit2.h>

int main(int argc, char** argv) {
  gboolean sandbox = argc == 3 && strcmp(argv[1], "--sandbox") == 0;
  if (argc != 2 && !sandbox) {
    g_printerr("usage: %s [--sandbox] URL\n", argv[0]);
    return 2;
  }
  gtk_init(&argc, &argv);
  WebKitWebContext* context = webkit_web_context_new();
  if (sandbox) {
    webkit_web_context_set_sandbox_enabled(context, TRUE);
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1100, 820);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  GtkWidget* view = webkit_web_view_new_with_context(context);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[argc - 1]);
  gtk_widget_show_all(window);
  gtk_main();
  g_object_unref(context);
  return 0;
}
