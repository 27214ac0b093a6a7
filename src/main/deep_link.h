// Deep links: addresses of the application URL scheme that reach the program on a command line, at
// the first launch or through a later launch. Only "velkarithe://auth..." is acted on: its query is
// handed to the game server's root page. The lookup and the target are pure, and the steps that
// talk to the window shell are written against its operations only, so tests drive them with fakes.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "main/main_window.h"
#include "platform/registration.h"
#include "url/url.h"

namespace velk::app {

// Built from the application URL scheme; comparisons with them are exact and case-sensitive.
inline constexpr std::string_view DEEP_LINK_PREFIX = "velkarithe://";
inline constexpr std::string_view AUTH_PREFIX = "velkarithe://auth";
static_assert(DEEP_LINK_PREFIX.substr(0, platform::URL_SCHEME.size()) == platform::URL_SCHEME &&
              DEEP_LINK_PREFIX.substr(platform::URL_SCHEME.size()) == "://" &&
              AUTH_PREFIX.substr(0, DEEP_LINK_PREFIX.size()) == DEEP_LINK_PREFIX &&
              AUTH_PREFIX.substr(DEEP_LINK_PREFIX.size()) == "auth");

// The first argument, the program path included, that begins with DEEP_LINK_PREFIX. Text that is
// not well-formed UTF-8 is never a deep link and is skipped.
[[nodiscard]] std::optional<std::string> find_deep_link(std::span<const std::string> args);

// Where a deep link takes the main window: SERVER + "/?" + the text after the link's first "?".
// Nothing for a link that does not begin with AUTH_PREFIX or whose target does not parse.
[[nodiscard]] std::optional<url::url> deep_link_target(std::string_view link);

// Navigates the window to the link's target, if it has one; a refused request is ignored.
template <typename Window>
void open_deep_link(Window& main, std::string_view link) {
  if (auto to = deep_link_target(link)) {
    (void)main.navigate(*to);
  }
}

// A later launch handed over its arguments: deep link first, then restore and focus, whatever the
// link was. Without a main window the arguments are dropped.
template <typename App>
void handle_second_launch(App& running, std::span<const std::string> args) {
  auto main = running.find_window(MAIN_WINDOW_LABEL);
  if (!main) {
    return;
  }
  if (auto link = find_deep_link(args)) {
    open_deep_link(*main, *link);
  }
  (void)main->restore();
  (void)main->focus();
}

}  // namespace velk::app
