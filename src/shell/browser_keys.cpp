#include "shell/browser_keys.h"

namespace velk::shell {

namespace {

using enum browser_input;
using key_modifier::ALT;
using key_modifier::CTRL;
using key_modifier::NONE;
using key_modifier::SHIFT;

// Stands for "whatever modifiers are held".
constexpr unsigned ANY = ~0U;

struct row {
  browser_input input;
  unsigned modifiers;
  key_verdict verdict;
};

constexpr key_verdict kept(browser_action action) {
  return {key_role::kept, action};
}
constexpr key_verdict BLOCKED{key_role::blocked};

// The zoom keys take Shift or not, since plus needs it on some layouts and not on others.
constexpr row ROWS[] = {
    {f5, NONE, kept(browser_action::reload)},
    {key_r, CTRL, kept(browser_action::reload)},
    {f5, SHIFT, kept(browser_action::reload_bypassing_cache)},
    {f5, CTRL, kept(browser_action::reload_bypassing_cache)},
    {key_r, CTRL | SHIFT, kept(browser_action::reload_bypassing_cache)},
    {plus, CTRL, kept(browser_action::zoom_in)},
    {plus, CTRL | SHIFT, kept(browser_action::zoom_in)},
    {equal, CTRL, kept(browser_action::zoom_in)},
    {equal, CTRL | SHIFT, kept(browser_action::zoom_in)},
    {keypad_add, CTRL, kept(browser_action::zoom_in)},
    {keypad_add, CTRL | SHIFT, kept(browser_action::zoom_in)},
    {wheel_up, CTRL, kept(browser_action::zoom_in)},
    {minus, CTRL, kept(browser_action::zoom_out)},
    {minus, CTRL | SHIFT, kept(browser_action::zoom_out)},
    {underscore, CTRL | SHIFT, kept(browser_action::zoom_out)},
    {keypad_subtract, CTRL, kept(browser_action::zoom_out)},
    {keypad_subtract, CTRL | SHIFT, kept(browser_action::zoom_out)},
    {wheel_down, CTRL, kept(browser_action::zoom_out)},
    {key_0, CTRL, kept(browser_action::zoom_reset)},
    {keypad_0, CTRL, kept(browser_action::zoom_reset)},
    {f11, NONE, kept(browser_action::toggle_fullscreen)},
    {left, ALT, kept(browser_action::back)},
    {right, ALT, kept(browser_action::forward)},
    {mouse_back, ANY, kept(browser_action::back)},
    {mouse_forward, ANY, kept(browser_action::forward)},
    // Print.
    {key_p, CTRL, BLOCKED},
    {key_p, CTRL | SHIFT, BLOCKED},
    // Find, and find again forwards and backwards.
    {key_f, CTRL, BLOCKED},
    {f3, NONE, BLOCKED},
    {f3, SHIFT, BLOCKED},
    {key_g, CTRL, BLOCKED},
    {key_g, CTRL | SHIFT, BLOCKED},
    // Caret browsing.
    {f7, NONE, BLOCKED},
    // Save the page, view its source.
    {key_s, CTRL, BLOCKED},
    {key_u, CTRL, BLOCKED},
    // A new window, a private one.
    {key_n, CTRL, BLOCKED},
    {key_n, CTRL | SHIFT, BLOCKED},
    // The engine's downloads and history pages.
    {key_j, CTRL, BLOCKED},
    {key_h, CTRL, BLOCKED},
};

}  // namespace

key_verdict browser_key(browser_input input, unsigned modifiers) {
  for (const row& candidate : ROWS) {
    if (candidate.input == input &&
        (candidate.modifiers == ANY || candidate.modifiers == modifiers)) {
      return candidate.verdict;
    }
  }
  return {};
}

}  // namespace velk::shell
