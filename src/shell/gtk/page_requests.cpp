#include "shell/gtk/page_requests.h"

#include <webkit2/webkit2.h>

#include <memory>

#include "shell/gtk/navigation.h"
#include "shell/gtk/state.h"
#include "shell/new_window.h"
#include "shell/shell.h"

namespace velk::shell::gtk {

namespace {

// Opens the request's address in the user's browser if a user's click started it and it is http or
// https. Whichever frame asked, one press opens at most one address.
void open_if_clicked(detail::window_state& window, WebKitNavigationAction* action) {
  const bool by_user =
      webkit_navigation_action_is_user_gesture(action) != FALSE && take_press(window);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const auto address = new_window_address(uri != nullptr ? uri : "", by_user);
  if (!address) {
    return;
  }
  const auto running = window.app.lock();
  if (running && running->new_windows_to_browser) {
    app(running).open_url(*address);
  }
}

}  // namespace

bool answer_new_tab_click(detail::window_state& window, WebKitNavigationAction* action) {
  constexpr guint MIDDLE_BUTTON = 2;
  if (webkit_navigation_action_get_navigation_type(action) != WEBKIT_NAVIGATION_TYPE_LINK_CLICKED ||
      webkit_navigation_action_get_mouse_button(action) != MIDDLE_BUTTON) {
    return false;
  }
  open_if_clicked(window, action);
  return true;
}

namespace page_requests {

GtkWidget* on_create(WebKitWebView* /*view*/, WebKitNavigationAction* action, gpointer data) {
  open_if_clicked(*static_cast<detail::window_state*>(data), action);
  return nullptr;  // never a second window
}

gboolean on_print(WebKitWebView* /*view*/, WebKitPrintOperation* /*operation*/, gpointer /*data*/) {
  return TRUE;  // handled: nothing is printed and no dialog comes up
}

}  // namespace page_requests

}  // namespace velk::shell::gtk
