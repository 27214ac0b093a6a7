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

// What the input script last said about the pointer, and how far a Ctrl+scroll on a touchpad has
// gone since its last zoom step.
struct input_watch {
  bool pointer_locked = false;
  double zoom_scroll = 0;
};

namespace {

// The input script's isolated world and its message handler: pages cannot reach either.
constexpr const char* SCRIPT_WORLD = "velkarithe-input";

// Browsers' mouse buttons for back and forward, as X numbers them, and as pages know them (the
// DOM's MouseEvent.button).
constexpr guint BACK_BUTTON = 8;
constexpr guint FORWARD_BUTTON = 9;
constexpr int PAGE_BACK_BUTTON = 3;
constexpr int PAGE_FORWARD_BUTTON = 4;

// Runs in every frame. Only the engine raises trusted events; the listeners on the window's capture
// phase, added before any page script runs, hear them first, and look again once the event's
// dispatch is over (a task later), when the page's listeners have all run and defaultPrevented says
// whether the page kept the input. wheelDeltaY is 120 per notch away from the player.
constexpr const char* INPUT_SCRIPT = R"js((() => {
  const handler = window.webkit.messageHandlers.velkarithe_input;
  const locked = () => document.pointerLockElement != null;
  const later = (check) => setTimeout(check, 0);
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

// The mouse's side buttons never reach the engine, which would give them to pages as a left press
// (button 0). The shell tells this script instead, in the top frame and the input script's world,
// where no page script reaches it, and it raises what browsers raise for them on the element under
// the pointer (the locked element while the pointer is locked): pointerdown and mousedown with
// button 3 (back) or 4 (forward) and buttons 8 or 16 held, then pointerup, mouseup and auxclick. A
// page that cancels the pointerdown gets no mouse events for the press, as in browsers. Raised by
// a script, these events have `isTrusted` false. release() says whether the page left the click
// alone: neither the press nor the release prevented.
constexpr const char* SIDE_SCRIPT = R"js((() => {
  const HELD = {3: 8, 4: 16};
  let pressed = null;  // {button, target, kept, mouse}
  const raise = (Type, type, target, button, held, at) => !target.dispatchEvent(new Type(type, {
    bubbles: true, cancelable: true, composed: true, view: window,
    detail: type === "auxclick" ? 1 : 0, screenX: at.sx, screenY: at.sy, clientX: at.x,
    clientY: at.y, ctrlKey: (at.mods & 1) !== 0, shiftKey: (at.mods & 2) !== 0,
    altKey: (at.mods & 4) !== 0, metaKey: (at.mods & 8) !== 0, button: button, buttons: held,
    pointerId: 1, pointerType: "mouse", isPrimary: true, width: 1, height: 1,
    pressure: held !== 0 ? 0.5 : 0}));
  const under = (at) => document.pointerLockElement || document.elementFromPoint(at.x, at.y) ||
    document.documentElement;
  window.velkSide = {
    press(button, at) {
      const target = under(at);
      const held = at.others | HELD[button];
      const mouse = !raise(PointerEvent, "pointerdown", target, button, held, at);
      const kept = !mouse || raise(MouseEvent, "mousedown", target, button, held, at);
      pressed = {button: button, target: target, kept: kept, mouse: mouse};
    },
    release(button, at) {
      const press = pressed !== null && pressed.button === button ? pressed : null;
      pressed = null;
      const target = under(at);
      let kept = raise(PointerEvent, "pointerup", target, button, at.others, at);
      if (press === null || press.mouse) {
        kept = raise(MouseEvent, "mouseup", target, button, at.others, at) || kept;
      }
      if (press !== null && press.target === target) {
        raise(PointerEvent, "auxclick", target, button, at.others, at);
      }
      return press !== null && !press.kept && !kept;
    },
  };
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

// The other buttons held, as the DOM's MouseEvent.buttons counts them (the side buttons have no
// bit in the toolkit's state; the script adds the one pressed).
unsigned held_buttons(guint state) {
  unsigned held = 0;
  held |= (state & GDK_BUTTON1_MASK) != 0 ? 1U : 0U;
  held |= (state & GDK_BUTTON3_MASK) != 0 ? 2U : 0U;
  held |= (state & GDK_BUTTON2_MASK) != 0 ? 4U : 0U;
  return held;
}

// A side button's release waiting for the page's answer: the window, held weakly, and which way.
struct side_release {
  std::weak_ptr<detail::window_state> window;
  browser_input button;
};

std::weak_ptr<detail::window_state> weakly(const detail::window_state& window) {
  if (const auto app = window.app.lock()) {
    for (const auto& each : app->windows) {
      if (each.get() == &window) {
        return each;
      }
    }
  }
  return {};
}

// The page's answer to a release: true when it left the click to the window.
void on_side_release_answer(GObject* view, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<side_release> release(static_cast<side_release*>(data));
  JSCValue* answer =
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
  if (answer == nullptr) {
    return;
  }
  const bool left_alone =
      jsc_value_is_boolean(answer) != FALSE && jsc_value_to_boolean(answer) != FALSE;
  g_object_unref(answer);
  const auto window = release->window.lock();
  if (!left_alone || !window || window->web_view == nullptr || pointer_locked(*window)) {
    return;
  }
  const key_verdict verdict = browser_key(release->button, 0);
  if (verdict.role == key_role::kept) {
    perform(*window, verdict.action);
  }
}

// Tells the page's side-button script of a press or a release, with where the pointer is in the
// page's CSS pixels (the view's page zoom divides the toolkit's); a release's answer comes to
// on_side_release_answer.
void tell_page(detail::window_state& window, bool press, guint x_button,
               const GdkEventButton& event) {
  WebKitWebView* view = window.web_view;
  const double zoom = webkit_web_view_get_zoom_level(view);
  const double scale = zoom > 0 ? zoom : 1;
  const unsigned modifiers = ((event.state & GDK_CONTROL_MASK) != 0 ? 1U : 0U) |
                             ((event.state & GDK_SHIFT_MASK) != 0 ? 2U : 0U) |
                             ((event.state & GDK_MOD1_MASK) != 0 ? 4U : 0U) |
                             ((event.state & GDK_SUPER_MASK) != 0 ? 8U : 0U);
  const bool back = x_button == BACK_BUTTON;
  gchar* script = g_strdup_printf(
      "velkSide.%s(%d, {x: %.2f, y: %.2f, sx: %.0f, sy: %.0f, mods: %u, others: %u})",
      press ? "press" : "release", back ? PAGE_BACK_BUTTON : PAGE_FORWARD_BUTTON, event.x / scale,
      event.y / scale, event.x_root, event.y_root, modifiers, held_buttons(event.state));
  if (press) {
    webkit_web_view_evaluate_javascript(view, script, -1, SCRIPT_WORLD, nullptr, nullptr, nullptr,
                                        nullptr);
  } else {
    auto* release = new side_release{
        weakly(window), back ? browser_input::mouse_back : browser_input::mouse_forward};
    webkit_web_view_evaluate_javascript(view, script, -1, SCRIPT_WORLD, nullptr, nullptr,
                                        on_side_release_answer, release);
  }
  g_free(script);
}

bool side_button(guint button) {
  return button == BACK_BUTTON || button == FORWARD_BUTTON;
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
  // The side buttons' script needs no message handler: the shell asks it and reads its answers.
  WebKitUserScript* side = webkit_user_script_new_for_world(
      SIDE_SCRIPT, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, SCRIPT_WORLD, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, side);
  webkit_user_script_unref(side);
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

// Connected to the view ahead of the engine: the side buttons go to the page through the input
// script, never to the engine (see SIDE_SCRIPT). Double presses of them are the engine's own
// follow-ups of a press it never had, and go nowhere.
gboolean on_button_press(GtkWidget* /*widget*/, GdkEventButton* event, gpointer data) {
  auto& window = *static_cast<detail::window_state*>(data);
  if (!side_button(event->button)) {
    return GDK_EVENT_PROPAGATE;
  }
  if (window.input && window.web_view != nullptr && event->type == GDK_BUTTON_PRESS) {
    tell_page(window, true, event->button, *event);
  }
  return GDK_EVENT_STOP;
}

gboolean on_button_release(GtkWidget* /*widget*/, GdkEventButton* event, gpointer data) {
  auto& window = *static_cast<detail::window_state*>(data);
  if (!side_button(event->button)) {
    return GDK_EVENT_PROPAGATE;
  }
  if (window.input && window.web_view != nullptr) {
    tell_page(window, false, event->button, *event);
  }
  return GDK_EVENT_STOP;
}

// The input script's word: the pointer locked or let go, or a Ctrl+wheel the page left alone.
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
  if (std::string_view(said).starts_with("zoom ")) {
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
