// The navigation filter: the one place that decides which top-level navigations the main window may
// make. Game server pages, the local origin and "localhost" stay in the window; other http(s)
// addresses, and those carried by a sentinel URL from the bridge script, go to the user's browser;
// everything else is dropped. Judging is pure; only the callback made for the shell opens anything.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/shell.h"
#include "url/url.h"

namespace velk::app {

// Host of the sentinel URL, "https://" + SENTINEL_HOST + "/#" + encoded address. Under ".invalid",
// so it can never resolve; lower case, because the URL parser lower-cases the hosts it compares.
inline constexpr std::string_view SENTINEL_HOST = "open.velkarithe.invalid";

struct navigation_verdict {
  shell::navigation_decision decision = shell::navigation_decision::cancel;
  // For the URL opener, set only with a cancel: always an http or https address that our URL
  // parser accepts, in its serialised form.
  std::optional<std::string> open;

  friend bool operator==(const navigation_verdict&, const navigation_verdict&) = default;
};

class navigation_filter {
 public:
  // `server` is the parsed game server origin.
  explicit navigation_filter(url::url server);

  // The rules, first match decides: sentinel host; game server origin; "localhost" or the local
  // host name under http, https, ws or wss; the local scheme; other http(s) to the browser;
  // anything else dropped.
  [[nodiscard]] navigation_verdict judge(const url::url& target) const;

  // Addresses judge() allows, described for engines that must let them through up front without
  // asking (a subset of what judge() allows; see shell::navigation_pass).
  [[nodiscard]] std::vector<shell::navigation_pass> passes() const;

 private:
  url::url server_;
  url::origin server_origin_;
};

// The fragment's bytes percent-decoded ("%" + two hex digits of either case; any other "%" stays as
// it is), then read as UTF-8 with each invalid sequence replaced by U+FFFD.
[[nodiscard]] std::string decode_fragment(std::string_view fragment);

// The navigation callback for a window: judges each navigation and hands the verdict's address to
// the application's URL opener. Owns its handle to the application and the filter.
template <typename App>
[[nodiscard]] shell::navigation_callback make_navigation_callback(App running,
                                                                  navigation_filter filter) {
  return [running = std::move(running), filter = std::move(filter)](const url::url& target) {
    navigation_verdict verdict = filter.judge(target);
    if (verdict.open) {
      running.open_url(*verdict.open);
    }
    return verdict.decision;
  };
}

}  // namespace velk::app
