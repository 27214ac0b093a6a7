#include "shell/gtk/browser_keys.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cmath>

#include "shell/gtk/state.h"
#include "shell/gtk/web_process.h"
#include "shell/zoom.h"

namespace velk::shell::gtk {

namespace {

constexpr unsigned CTRL = GDK_CONTROL_MASK;
constexpr unsigned SHIFT = GDK_SHIFT_MASK;
constexpr unsigned ALT = GDK_MOD1_MASK;

// Browsers' mouse buttons for back and forward, as X numbers them.
constexpr guint BACK_BUTTON = 8;
constexpr guint FORWARD_BUTTON = 9;

struct binding {
  guint keyval;
  unsigned modifiers;
  browser_action action;
  key_turn turn = key_turn::after_page;
};

// Key values are compared in lower case, so Caps Lock changes nothing. The zoom keys take Shift or
// not, since plus needs it on some layouts and not on others. The engine reports every arrow key as
// handled by the page (its own default scrolls), so whether a page kept Alt+Left cannot be known:
// the arrows are the shell's before the page sees them.
constexpr binding BINDINGS[] = {
    {GDK_KEY_F5, 0, browser_action::reload},
    {GDK_KEY_r, CTRL, browser_action::reload},
    {GDK_KEY_F5, SHIFT, browser_action::reload_bypassing_cache},
    {GDK_KEY_F5, CTRL, browser_action::reload_bypassing_cache},
    {GDK_KEY_r, CTRL | SHIFT, browser_action::reload_bypassing_cache},
    {GDK_KEY_plus, CTRL, browser_action::zoom_in},
    {GDK_KEY_plus, CTRL | SHIFT, browser_action::zoom_in},
    {GDK_KEY_equal, CTRL, browser_action::zoom_in},
    {GDK_KEY_equal, CTRL | SHIFT, browser_action::zoom_in},
    {GDK_KEY_KP_Add, CTRL, browser_action::zoom_in},
    {GDK_KEY_KP_Add, CTRL | SHIFT, browser_action::zoom_in},
    {GDK_KEY_minus, CTRL, browser_action::zoom_out},
    {GDK_KEY_minus, CTRL | SHIFT, browser_action::zoom_out},
    {GDK_KEY_underscore, CTRL | SHIFT, browser_action::zoom_out},
    {GDK_KEY_KP_Subtract, CTRL, browser_action::zoom_out},
    {GDK_KEY_KP_Subtract, CTRL | SHIFT, browser_action::zoom_out},
    {GDK_KEY_0, CTRL, browser_action::zoom_reset},
    {GDK_KEY_KP_0, CTRL, browser_action::zoom_reset},
    {GDK_KEY_F11, 0, browser_action::toggle_fullscreen},
    {GDK_KEY_Left, ALT, browser_action::back, key_turn::before_page},
    {GDK_KEY_KP_Left, ALT, browser_action::back, key_turn::before_page},
    {GDK_KEY_Right, ALT, browser_action::forward, key_turn::before_page},
    {GDK_KEY_KP_Right, ALT, browser_action::forward, key_turn::before_page},
};

// Ctrl, Shift, Alt and the like, without Num Lock and Caps Lock.
unsigned modifiers_of(guint state) {
  return state & static_cast<unsigned>(gtk_accelerator_get_default_mod_mask());
}

void perform(detail::window_state& window, browser_action action) {
  WebKitWebView* view = window.web_view;
  switch (action) {
    case browser_action::reload:
      reload_page(window, cache_use::allowed);
      break;
    case browser_action::reload_bypassing_cache:
      reload_page(window, cache_use::bypassed);
      break;
    case browser_action::zoom_in:
      webkit_web_view_set_zoom_level(view, zoom_in(webkit_web_view_get_zoom_level(view)));
      break;
    case browser_action::zoom_out:
      webkit_web_view_set_zoom_level(view, zoom_out(webkit_web_view_get_zoom_level(view)));
      break;
    case browser_action::zoom_reset:
      webkit_web_view_set_zoom_level(view, DEFAULT_ZOOM);
      break;
    case browser_action::back:
      if (webkit_web_view_can_go_back(view) != FALSE) {
        webkit_web_view_go_back(view);
      }
      break;
    case browser_action::forward:
      if (webkit_web_view_can_go_forward(view) != FALSE) {
        webkit_web_view_go_forward(view);
      }
      break;
    case browser_action::toggle_fullscreen: {
      GdkWindow* shown = gtk_widget_get_window(GTK_WIDGET(window.window));
      if (shown != nullptr && (gdk_window_get_state(shown) & GDK_WINDOW_STATE_FULLSCREEN) != 0) {
        gtk_window_unfullscreen(window.window);
      } else {
        gtk_window_fullscreen(window.window);
      }
      break;
    }
  }
}

gboolean act_on_key(detail::window_state& window, const GdkEventKey& event, key_turn turn) {
  const auto action = key_action(event.keyval, static_cast<GdkModifierType>(event.state), turn);
  if (!action || window.web_view == nullptr) {
    return GDK_EVENT_PROPAGATE;
  }
  perform(window, *action);
  return GDK_EVENT_STOP;
}

}  // namespace

std::optional<browser_action> key_action(guint keyval, GdkModifierType state, key_turn turn) {
  const unsigned modifiers = modifiers_of(state);
  const guint key = gdk_keyval_to_lower(keyval);
  for (const binding& candidate : BINDINGS) {
    if (candidate.keyval == key && candidate.modifiers == modifiers && candidate.turn == turn) {
      return candidate.action;
    }
  }
  return std::nullopt;
}

namespace browser_keys {

// Connected to the toplevel before its own handling, which hands the key to the focused widget.
gboolean on_key_press_before_page(GtkWidget* /*widget*/, GdkEventKey* event, gpointer data) {
  return act_on_key(*static_cast<detail::window_state*>(data), *event, key_turn::before_page);
}

// Connected to the toplevel after its own handling. The web view keeps every key it receives and
// sends it through the toplevel again only when the page did not prevent its default, so a key that
// reaches this handler is one the page left alone (or one that never went to the page, when the
// bar's button has the focus).
gboolean on_key_press_after_page(GtkWidget* /*widget*/, GdkEventKey* event, gpointer data) {
  return act_on_key(*static_cast<detail::window_state*>(data), *event, key_turn::after_page);
}

gboolean on_button_press(GtkWidget* /*widget*/, GdkEventButton* event, gpointer data) {
  auto& window = *static_cast<detail::window_state*>(data);
  if (event->type != GDK_BUTTON_PRESS ||
      (event->button != BACK_BUTTON && event->button != FORWARD_BUTTON)) {
    return GDK_EVENT_PROPAGATE;
  }
  perform(window, event->button == BACK_BUTTON ? browser_action::back : browser_action::forward);
  return GDK_EVENT_STOP;
}

gboolean on_scroll(GtkWidget* /*widget*/, GdkEventScroll* event, gpointer data) {
  auto& window = *static_cast<detail::window_state*>(data);
  if (modifiers_of(event->state) != CTRL) {
    return GDK_EVENT_PROPAGATE;
  }
  browser_action zoom = browser_action::zoom_in;
  switch (event->direction) {
    case GDK_SCROLL_UP:
      break;
    case GDK_SCROLL_DOWN:
      zoom = browser_action::zoom_out;
      break;
    case GDK_SCROLL_SMOOTH:
      // A touchpad scrolls in fractions of a wheel notch: one zoom step per notch's worth, and at
      // most one per event.
      window.zoom_scroll -= event->delta_y;
      if (std::abs(window.zoom_scroll) < 1) {
        return GDK_EVENT_STOP;
      }
      zoom = window.zoom_scroll > 0 ? browser_action::zoom_in : browser_action::zoom_out;
      window.zoom_scroll = 0;
      break;
    default:
      return GDK_EVENT_PROPAGATE;
  }
  perform(window, zoom);
  return GDK_EVENT_STOP;
}

}  // namespace browser_keys

}  // namespace velk::shell::gtk
