// The browser keys of the window, one table for both backends: which inputs the window acts on
// (reload, zoom, full screen, history), which engine actions are off (print, find, caret browsing,
// save, view source, new windows, the engine's own pages), and which inputs are simply the page's.
// Every input goes to the page first: a kept action happens only when the page did not prevent the
// input's default, and never while the pointer is locked. Platform-free: each backend names its
// engine's inputs in these terms and asks.
#pragma once

#include <cstdint>

namespace velk::shell {

enum class browser_action {
  reload,
  reload_bypassing_cache,
  zoom_in,
  zoom_out,
  zoom_reset,
  back,
  forward,
  toggle_fullscreen,
};

// The inputs the table names, whatever a platform calls them; `other` is every other key. Letters
// and digits stand for the key whatever the layout makes of it with Shift; `plus` is the key that
// gives "+" (with or without Shift, as the layout has it), `equal` the one that gives "=", and so
// on. A backend maps its keypad arrows onto `left` and `right`.
enum class browser_input : std::uint8_t {
  other,
  key_0,
  key_f,
  key_g,
  key_h,
  key_j,
  key_n,
  key_p,
  key_r,
  key_s,
  key_u,
  plus,
  equal,
  minus,
  underscore,
  keypad_add,
  keypad_subtract,
  keypad_0,
  f3,
  f5,
  f7,
  f11,
  left,
  right,
  mouse_back,     // the mouse's side buttons (X's 8 and 9, Windows' XBUTTON1 and XBUTTON2)
  mouse_forward,  //
  wheel_up,       // one notch away from the player
  wheel_down,
};

// Modifier bits. OTHER stands for any other modifier (the logo key, AltGr), which no row names, so
// with it held an input is the page's.
namespace key_modifier {
inline constexpr unsigned NONE = 0;
inline constexpr unsigned CTRL = 1U << 0U;
inline constexpr unsigned SHIFT = 1U << 1U;
inline constexpr unsigned ALT = 1U << 2U;
inline constexpr unsigned OTHER = 1U << 3U;
}  // namespace key_modifier

// kept: the window carries out `action` once the page left the input alone. blocked: the engine's
// own action for it is off; the page still gets the input. page: the table has nothing to say; the
// page and the engine have it as they would without the window.
enum class key_role { page, kept, blocked };

struct key_verdict {
  key_role role = key_role::page;
  browser_action action = browser_action::reload;  // meaningful for kept only

  friend bool operator==(const key_verdict&, const key_verdict&) = default;
};

// The verdict for one input with the modifiers held. The mouse's side buttons go back and forward
// whatever modifiers are held, as in browsers; every other row needs its modifiers exactly.
[[nodiscard]] key_verdict browser_key(browser_input input, unsigned modifiers);

}  // namespace velk::shell
