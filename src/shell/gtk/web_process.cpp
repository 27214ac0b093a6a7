/*
 * Reacts when a window's web process ends: the page is reloaded while the window's reload limit
 * allows it, and after that an error bar is shown. The bar is built hidden and kept in the window
 * state, where the signal handlers find it. Its button goes through reload_page, which wipes the
 * record of earlier endings, while the automatic reload leaves that record standing.
 */
#include "shell/gtk/web_process.h"

#include <webkit2/webkit2.h>

#include <string>

#include "shell/crash_notice.h"
#include "shell/gtk/state.h"

namespace velk::shell::gtk {

namespace {

void on_response(GtkInfoBar* /*bar*/, gint /*response*/, gpointer data) {
  auto& window = *static_cast<detail::window_state*>(data);
  reload_page(window, cache_use::allowed);
  // The button had the focus; the keys belong to the page again.
  if (window.web_view != nullptr) {
    gtk_widget_grab_focus(GTK_WIDGET(window.web_view));
  }
}

}  // namespace

GtkWidget* watch_web_process(detail::window_state& window, const std::string& language) {
  const crash_notice texts = crash_notice_for(language);
  GtkWidget* bar = gtk_info_bar_new();
  gtk_info_bar_set_message_type(GTK_INFO_BAR(bar), GTK_MESSAGE_ERROR);
  GtkWidget* label = gtk_label_new(std::string(texts.message).c_str());
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(bar))), label);
  // The bar's no-show-all flag keeps the window's later gtk_widget_show_all from reaching its
  // children, so the label has to be shown here.
  gtk_widget_show(label);
  gtk_info_bar_add_button(GTK_INFO_BAR(bar), std::string(texts.retry).c_str(), GTK_RESPONSE_OK);
  // Shown only when the reloads stop, whatever shows the window.
  gtk_widget_set_no_show_all(bar, TRUE);
  g_signal_connect_data(bar, "response", G_CALLBACK(on_response), &window, nullptr,
                        G_CONNECT_DEFAULT);
  window.crash_bar = bar;
  return bar;
}

void reload_page(detail::window_state& window, cache_use cache) {
  if (window.web_view == nullptr) {
    return;
  }
  window.reloads.forget();
  if (window.crash_bar != nullptr) {
    gtk_widget_hide(window.crash_bar);
  }
  if (cache == cache_use::bypassed) {
    webkit_web_view_reload_bypass_cache(window.web_view);
  } else {
    webkit_web_view_reload(window.web_view);
  }
}

namespace web_process {

void on_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto& window = *static_cast<detail::window_state*>(data);
  // An ending asked for through WebKit's own API is no failure, so it uses up no reload.
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) {
    return;
  }
  // Reloads the view directly, since reload_page would forget the earlier endings and a page that
  // keeps failing could reload without end.
  if (window.reloads.may_reload(reload_limit::clock::now())) {
    webkit_web_view_reload(view);
  } else if (window.crash_bar != nullptr) {
    gtk_widget_show(window.crash_bar);
  }
}

// Whatever loads next (the player went back, say) makes the bar's news old.
void on_load_changed(WebKitWebView* /*view*/, WebKitLoadEvent event, gpointer data) {
  auto& window = *static_cast<detail::window_state*>(data);
  if (event == WEBKIT_LOAD_STARTED && window.crash_bar != nullptr) {
    gtk_widget_hide(window.crash_bar);
  }
}

}  // namespace web_process

}  // namespace velk::shell::gtk
