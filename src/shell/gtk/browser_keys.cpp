#include "shell/gtk/browser_keys.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <charconv>
#include <cmath>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "shell/browser_keys.h"
#include "shell/gtk/state.h"
#include "shell/gtk/web_process.h"
#include "shell/zoom.h"

namespace velk::shell::gtk {

// What the input script last said about the pointer, the side button last pressed (the toolkit
// says which; the page cannot tell), and how far a Ctrl+scroll on a touchpad has gone since its
// last zoom step.
struct input_watch {
  bool pointer_locked = false;
  browser_input side_button = browser_input::other;
  double zoom_scroll = 0;
};

namespace {

// The input script's isolated world and its message handler: pages cannot reach either.
constexpr const char* SCRIPT_WORLD = "velkarithe-input";

// Browsers' mouse buttons for back and forward, as X numbers them.
constexpr guint BACK_BUTTON = 8;
constexpr guint FORWARD_BUTTON = 9;

// Runs in every frame. Only the engine raises trusted events; the listeners on the window's capture
// phase, added before any page script runs, hear them first, and look again once the event's
// dispatch is over (a task later), when the page's listeners have all run and defaultPrevented says
// whether the page kept the input. The engine gives pages the side buttons as a press of no button
// it names (which is 0, and back and forward look alike), so the script says only "side" and the
// shell knows which one from the toolkit's press. A side button acts on its release unless the page
// prevented the press or the release. wheelDeltaY is 120 per notch away from the player.
constexpr const char* INPUT_SCRIPT = R"js((() => {
  const handler = window.webkit.messageHandlers.velkarithe_input;
  const locked = () => document.pointerLockElement != null;
  const unnamed = (event) => event.isTrusted && event.which === 0;
  let press = null;
  const later = (check) => setTimeout(check, 0);
  addEventListener("mousedown", (event) => {
    press = unnamed(event) ? event : null;
  }, {capture: true, passive: true});
  addEventListener("mouseup", (event) => {
    const pressed = press;
    press = null;
    if (!unnamed(event) || !pressed || locked()) { return; }
    later(() => {
      if (!event.defaultPrevented && !pressed.defaultPrevented) { handler.postMessage("side"); }
    });
  }, {capture: true, passive: true});
  addEventListener("wheel", (event) => {
    if (!event.isTrusted || !event.ctrlKey || event.shiftKey || event.altKey || event.metaKey ||
        locked() || !event.wheelDeltaY) { return; }
    later(() => {
      if (!event.defaultPrevented) { handler.postMessage("zoom " + event.wheelDeltaY / 120); }
    });
  }, {capture: true, passive: true});
  document.addEventListener("pointerlockchange", () => {
    handler.postMessage(locked() ? "locked" : "unlocked");
  });
})();
)js";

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

bool pointer_locked(const detail::window_state& window) {
  return window.input && window.input->pointer_locked;
}

bool is_arrow(browser_input input) {
  return input == browser_input::left || input == browser_input::right;
}

enum class key_turn { before_page, after_page };

gboolean act_on_key(detail::window_state& window, const GdkEventKey& event, key_turn turn) {
  const browser_input input = input_of_key(event.keyval);
  if (window.web_view == nullptr || is_arrow(input) != (turn == key_turn::before_page)) {
    return GDK_EVENT_PROPAGATE;
  }
  const key_verdict verdict = browser_key(input, modifiers_of(event.state));
  switch (verdict.role) {
    case key_role::page:
      return GDK_EVENT_PROPAGATE;
    case key_role::blocked:
      // The engine has none of these actions here; nothing else in the window may take them.
      return GDK_EVENT_STOP;
    case key_role::kept:
      if (pointer_locked(window)) {
        return GDK_EVENT_PROPAGATE;
      }
      perform(window, verdict.action);
      return GDK_EVENT_STOP;
  }
  return GDK_EVENT_PROPAGATE;
}

// Ctrl+wheel, `notches` away from the player (fractions from a touchpad): one zoom step per
// notch's worth, and at most one per event.
void zoom_by_wheel(detail::window_state& window, double notches) {
  double& scrolled = window.input->zoom_scroll;
  if ((scrolled > 0) != (notches > 0)) {
    scrolled = 0;  // the other way: start over
  }
  scrolled += notches;
  if (std::abs(scrolled) < 1) {
    return;
  }
  const browser_input input = scrolled > 0 ? browser_input::wheel_up : browser_input::wheel_down;
  scrolled = 0;
  const key_verdict verdict = browser_key(input, key_modifier::CTRL);
  if (verdict.role == key_role::kept) {
    perform(window, verdict.action);
  }
}

}  // namespace

browser_input input_of_key(guint keyval) {
  switch (gdk_keyval_to_lower(keyval)) {
    case GDK_KEY_0:
      return browser_input::key_0;
    case GDK_KEY_f:
      return browser_input::key_f;
    case GDK_KEY_g:
      return browser_input::key_g;
    case GDK_KEY_h:
      return browser_input::key_h;
    case GDK_KEY_j:
      return browser_input::key_j;
    case GDK_KEY_n:
      return browser_input::key_n;
    case GDK_KEY_p:
      return browser_input::key_p;
    case GDK_KEY_r:
      return browser_input::key_r;
    case GDK_KEY_s:
      return browser_input::key_s;
    case GDK_KEY_u:
      return browser_input::key_u;
    case GDK_KEY_plus:
      return browser_input::plus;
    case GDK_KEY_equal:
      return browser_input::equal;
    case GDK_KEY_minus:
      return browser_input::minus;
    case GDK_KEY_underscore:
      return browser_input::underscore;
    case GDK_KEY_KP_Add:
      return browser_input::keypad_add;
    case GDK_KEY_KP_Subtract:
      return browser_input::keypad_subtract;
    case GDK_KEY_KP_0:
    case GDK_KEY_KP_Insert:  // keypad 0 with Num Lock off
      return browser_input::keypad_0;
    case GDK_KEY_F3:
      return browser_input::f3;
    case GDK_KEY_F5:
      return browser_input::f5;
    case GDK_KEY_F7:
      return browser_input::f7;
    case GDK_KEY_F11:
      return browser_input::f11;
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left:
      return browser_input::left;
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right:
      return browser_input::right;
    default:
      return browser_input::other;
  }
}

unsigned modifiers_of(guint state) {
  const unsigned held = state & static_cast<unsigned>(gtk_accelerator_get_default_mod_mask());
  unsigned modifiers = 0;
  if ((held & GDK_CONTROL_MASK) != 0) {
    modifiers |= key_modifier::CTRL;
  }
  if ((held & GDK_SHIFT_MASK) != 0) {
    modifiers |= key_modifier::SHIFT;
  }
  if ((held & GDK_MOD1_MASK) != 0) {
    modifiers |= key_modifier::ALT;
  }
  // Any other modifier (the logo key, AltGr) makes the key the page's.
  if ((held & ~static_cast<unsigned>(GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_MOD1_MASK)) != 0) {
    modifiers |= key_modifier::OTHER;
  }
  return modifiers;
}

void watch_browser_input(const std::shared_ptr<detail::window_state>& window) {
  window->input = std::make_shared<input_watch>();
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(window->web_view);
  if (webkit_user_content_manager_register_script_message_handler_in_world(
          content, browser_keys::MESSAGE_HANDLER, SCRIPT_WORLD) == FALSE) {
    return;
  }
  WebKitUserScript* script = webkit_user_script_new_for_world(
      INPUT_SCRIPT, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, SCRIPT_WORLD, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

namespace browser_keys {

// Connected to the toplevel before its own handling, which hands the key to the focused widget:
// Alt with an arrow only (see the header).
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

// Connected to the view ahead of the engine, which then gives the press to the page: notes which
// side button it is, for the script's word on the release.
gboolean on_button_press(GtkWidget* /*widget*/, GdkEventButton* event, gpointer data) {
  auto& window = *static_cast<detail::window_state*>(data);
  if (window.input && event->type == GDK_BUTTON_PRESS) {
    window.input->side_button = event->button == BACK_BUTTON      ? browser_input::mouse_back
                                : event->button == FORWARD_BUTTON ? browser_input::mouse_forward
                                                                  : browser_input::other;
  }
  return GDK_EVENT_PROPAGATE;
}

// The input script's word: the pointer locked or let go, a side button or a Ctrl+wheel the page
// left alone.
void on_input(WebKitUserContentManager* /*manager*/, WebKitJavascriptResult* message,
              gpointer data) {
  auto& window = *static_cast<detail::window_state*>(data);
  JSCValue* value = webkit_javascript_result_get_js_value(message);
  if (!window.input || window.web_view == nullptr || value == nullptr ||
      jsc_value_is_string(value) == FALSE) {
    return;
  }
  gchar* text = jsc_value_to_string(value);
  const std::string said = text != nullptr ? text : "";
  g_free(text);
  if (said == "locked" || said == "unlocked") {
    window.input->pointer_locked = said == "locked";
    return;
  }
  if (pointer_locked(window)) {
    return;
  }
  if (said == "side") {
    const browser_input button = std::exchange(window.input->side_button, browser_input::other);
    const key_verdict verdict = browser_key(button, 0);
    if (verdict.role == key_role::kept) {
      perform(window, verdict.action);
    }
  } else if (std::string_view(said).starts_with("zoom ")) {
    const double notches = g_ascii_strtod(said.c_str() + 5, nullptr);
    if (std::isfinite(notches) && notches != 0) {
      zoom_by_wheel(window, notches);
    }
  }
}

// A new page in the main frame has no pointer lock.
void on_load_changed(WebKitWebView* /*view*/, WebKitLoadEvent event, gpointer data) {
  auto& window = *static_cast<detail::window_state*>(data);
  if (event == WEBKIT_LOAD_COMMITTED && window.input) {
    *window.input = input_watch{};
  }
}

}  // namespace browser_keys

}  // namespace velk::shell::gtk
