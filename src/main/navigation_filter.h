// The navigation filter: the one place that decides which top-level navigations the main window may
// make. Game server pages, the local origin and "localhost" stay in the window; other http(s)
// addresses, and those carried by a sentinel URL from the bridge script, go to the user's browser;
// everything else is dropped. Judging is pure: the shell carries the verdict out.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "shell/shell.h"
#include "url/url.h"

namespace velk::app {

// Host of the sentinel URL, "https://" + SENTINEL_HOST + "/#" + encoded address. Under ".invalid",
// so it can never resolve; lower case, because the URL parser lower-cases the hosts it compares.
inline constexpr std::string_view SENTINEL_HOST = "open.velkarithe.invalid";

class navigation_filter {
 public:
  // `server` is the parsed game server origin.
  explicit navigation_filter(const url::url& server);

  // The rules, first match decides: the sentinel host; the scope (below); other http(s) addresses
  // to the browser; anything else dropped.
  [[nodiscard]] shell::navigation_verdict judge(const url::url& target) const;

  // The addresses that stay in the window: the game server origin, "localhost" and the local host
  // name under http, https, ws or wss, and the local scheme on any host but the sentinel host.
  [[nodiscard]] const shell::navigation_scope& scope() const { return scope_; }

 private:
  shell::navigation_scope scope_;
};

// The fragment's bytes percent-decoded ("%" + two hex digits of either case; any other "%" stays as
// it is), then read as UTF-8 with each invalid sequence replaced by U+FFFD.
[[nodiscard]] std::string decode_fragment(std::string_view fragment);

}  // namespace velk::app
