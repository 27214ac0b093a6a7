#include "shell/gtk/page_requests.h"

#include <webkit2/webkit2.h>

#include <memory>

#include "shell/gtk/navigation.h"
#include "shell/gtk/state.h"
#include "shell/shell.h"
#include "url/url.h"

namespace velk::shell::gtk {

namespace {

// Opens the request's address in the user's browser if a user's click started it and it is http or
// https. Whichever frame asked, one press opens at most one address.
void open_if_clicked(detail::window_state& window, WebKitNavigationAction* action) {
  if (webkit_navigation_action_is_user_gesture(action) == FALSE || !take_press(window)) {
    return;
  }
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const auto target = url::parse(uri != nullptr ? uri : "");
  if (!target || (target->scheme != "http" && target->scheme != "https")) {
    return;
  }
  const auto running = window.app.lock();
  if (running && running->url_opener) {
    // The request's address alone: whatever a form posts stays here.
    app(running).open_url(target->href());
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
