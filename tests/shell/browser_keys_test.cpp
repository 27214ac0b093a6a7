/*
 * Fixes how browser_key sorts a key, wheel or mouse button input, together with its modifiers,
 * into three roles: kept with a browser action, blocked, or left to the page. It is one table and
 * one loop, and each row stands alone. Near misses are listed beside the hits, so a rule that
 * grows too wide fails here just as one that is missing.
 */
#include "shell/browser_keys.h"

#include <gtest/gtest.h>

namespace {

using velk::shell::browser_action;
using velk::shell::browser_input;
using velk::shell::key_role;
using velk::shell::key_verdict;
namespace mod = velk::shell::key_modifier;

// Modifiers are bits in one unsigned value, so a combination is the bitwise or of its parts and 0
// means none is held.
constexpr unsigned CTRL = mod::CTRL;
constexpr unsigned SHIFT = mod::SHIFT;
constexpr unsigned ALT = mod::ALT;
constexpr unsigned CTRL_SHIFT = mod::CTRL | mod::SHIFT;

constexpr key_verdict kept(browser_action action) {
  return {key_role::kept, action};
}
// Only the role is given; the action keeps its default, which the loop does not look at for this
// role.
constexpr key_verdict BLOCKED{key_role::blocked};
// The default verdict. The page rows hold only as long as the default role of key_verdict is the
// one browser_key gives to input it neither keeps nor blocks.
constexpr key_verdict PAGE{};

struct row {
  const char* name;
  browser_input input;
  unsigned modifiers;
  key_verdict verdict;
};

// Extra modifiers are not ignored: F5 alone reloads, with Shift or Ctrl it goes past the cache,
// and with Alt it is the page's. Shift is let through only for certain inputs, so Ctrl+Shift+plus
// zooms in while Ctrl+Shift+0 and Ctrl+Shift+wheel up reach the page. In the same way Shift+back
// button still goes back, but Alt+Shift+Left does not. mod::OTHER, used for Logo and AltGr, hands
// even F5 and Ctrl+R to the page.
TEST(browser_keys, table) {
  using enum browser_input;
  // Blocking depends on the exact combination too: Ctrl+Shift+P, G and N are blocked like their
  // plain Ctrl forms, whereas Ctrl+Shift+U and Ctrl+Shift+J go to the page. When a shortcut is
  // added, give it a row for what it catches and one for the nearest combination it must leave
  // alone.
  const row rows[] = {
      // Kept: reload, past the cache too.
      {"F5", f5, 0, kept(browser_action::reload)},
      {"Ctrl+R", key_r, CTRL, kept(browser_action::reload)},
      {"Shift+F5", f5, SHIFT, kept(browser_action::reload_bypassing_cache)},
      {"Ctrl+F5", f5, CTRL, kept(browser_action::reload_bypassing_cache)},
      {"Ctrl+Shift+R", key_r, CTRL_SHIFT, kept(browser_action::reload_bypassing_cache)},
      // Zoom, with or without the Shift that some layouts need for plus.
      {"Ctrl+plus", plus, CTRL, kept(browser_action::zoom_in)},
      {"Ctrl+Shift+plus", plus, CTRL_SHIFT, kept(browser_action::zoom_in)},
      {"Ctrl+equal", equal, CTRL, kept(browser_action::zoom_in)},
      {"Ctrl+keypad plus", keypad_add, CTRL, kept(browser_action::zoom_in)},
      {"Ctrl+wheel up", wheel_up, CTRL, kept(browser_action::zoom_in)},
      {"Ctrl+minus", minus, CTRL, kept(browser_action::zoom_out)},
      {"Ctrl+Shift+underscore", underscore, CTRL_SHIFT, kept(browser_action::zoom_out)},
      {"Ctrl+keypad minus", keypad_subtract, CTRL, kept(browser_action::zoom_out)},
      {"Ctrl+wheel down", wheel_down, CTRL, kept(browser_action::zoom_out)},
      {"Ctrl+0", key_0, CTRL, kept(browser_action::zoom_reset)},
      {"Ctrl+keypad 0", keypad_0, CTRL, kept(browser_action::zoom_reset)},
      // Full screen and the history.
      {"F11", f11, 0, kept(browser_action::toggle_fullscreen)},
      {"Alt+Left", left, ALT, kept(browser_action::back)},
      {"Alt+Right", right, ALT, kept(browser_action::forward)},
      {"back button", mouse_back, 0, kept(browser_action::back)},
      {"Shift+back button", mouse_back, SHIFT, kept(browser_action::back)},
      {"forward button", mouse_forward, 0, kept(browser_action::forward)},
      // Off: print, find, caret browsing, save, source, new windows, the engine's own pages.
      {"Ctrl+P", key_p, CTRL, BLOCKED},
      {"Ctrl+Shift+P", key_p, CTRL_SHIFT, BLOCKED},
      {"Ctrl+F", key_f, CTRL, BLOCKED},
      {"F3", f3, 0, BLOCKED},
      {"Shift+F3", f3, SHIFT, BLOCKED},
      {"Ctrl+G", key_g, CTRL, BLOCKED},
      {"Ctrl+Shift+G", key_g, CTRL_SHIFT, BLOCKED},
      {"F7", f7, 0, BLOCKED},
      {"Ctrl+S", key_s, CTRL, BLOCKED},
      {"Ctrl+U", key_u, CTRL, BLOCKED},
      {"Ctrl+N", key_n, CTRL, BLOCKED},
      {"Ctrl+Shift+N", key_n, CTRL_SHIFT, BLOCKED},
      {"Ctrl+J", key_j, CTRL, BLOCKED},
      {"Ctrl+H", key_h, CTRL, BLOCKED},
      // The page's: the same inputs with other modifiers, and everything else.
      {"R", key_r, 0, PAGE},
      {"Alt+R", key_r, ALT, PAGE},
      {"Ctrl+Alt+R", key_r, CTRL | ALT, PAGE},
      {"Alt+F5", f5, ALT, PAGE},
      {"plus", plus, 0, PAGE},
      {"Ctrl+Alt+plus", plus, CTRL | ALT, PAGE},
      {"Ctrl+Shift+0", key_0, CTRL_SHIFT, PAGE},
      {"Shift+F11", f11, SHIFT, PAGE},
      {"Left", left, 0, PAGE},
      {"Ctrl+Left", left, CTRL, PAGE},
      {"Alt+Shift+Left", left, ALT | SHIFT, PAGE},
      {"wheel up", wheel_up, 0, PAGE},
      {"Shift+wheel down", wheel_down, SHIFT, PAGE},
      {"Ctrl+Shift+wheel up", wheel_up, CTRL_SHIFT, PAGE},
      {"P", key_p, 0, PAGE},
      {"Alt+F3", f3, ALT, PAGE},
      {"Ctrl+F7", f7, CTRL, PAGE},
      {"Ctrl+Alt+S", key_s, CTRL | ALT, PAGE},
      {"Ctrl+Shift+U", key_u, CTRL_SHIFT, PAGE},
      {"Ctrl+Shift+J", key_j, CTRL_SHIFT, PAGE},
      {"Logo+F5", f5, mod::OTHER, PAGE},
      {"Ctrl+AltGr+R", key_r, CTRL | mod::OTHER, PAGE},
      {"other key with Ctrl", other, CTRL, PAGE},
      {"other key", other, 0, PAGE},
  };
  for (const row& r : rows) {
    const key_verdict got = velk::shell::browser_key(r.input, r.modifiers);
    EXPECT_EQ(got.role, r.verdict.role) << r.name;
    // An action has a meaning only for a kept input; comparing it in the other rows would tie the
    // test to a filler value.
    if (r.verdict.role == key_role::kept) {
      EXPECT_EQ(got.action, r.verdict.action) << r.name;
    }
  }
}

}  // namespace
