// The bridge script's text: the template with its two insertion points, and the guard on the
// splice.
#include "main/bridge_script.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "main/navigation_filter.h"
#include "velk/manifest_config.h"

namespace {

// The whole script the default route must give, byte for byte, including the newline after the
// last line. The host-message test also cuts its expected head and tail out of this text, so the
// indented "const open" and "window.VelkaritheDesktop" lines serve as markers there.
constexpr std::string_view EXPECTED =
    R"js((() => {
  if (location.origin !== "https://play.velkarithe.com") return;
  const open = (u) => { try { location.href = "https://open.velkarithe.invalid/#" + encodeURIComponent(new URL(String(u), location.href).href); } catch (e) {} };
  window.VelkaritheDesktop = { version: "2.0.0", openExternal: open, onDeepLink: () => {} };
  window.open = (u) => { if (u) { open(u); } return null; };
  document.addEventListener("click", (e) => { const t = e.target; const a = t && typeof t.closest === "function" ? t.closest("a[target=_blank]") : null; if (a && a.href) { e.preventDefault(); open(a.href); } }, true); // links meant for a new tab: the user's browser
})();
)js";

TEST(bridge_script, fills_both_insertion_points) {
  auto script = velk::app::bridge_script("https://play.velkarithe.com", velk::app::SENTINEL_HOST);
  ASSERT_TRUE(script.has_value()) << script.error_message();
  EXPECT_EQ(*script, EXPECTED);
}

// The host-message route differs in the opening alone: the sentinel URL goes to the host's page
// channel, taken before the page runs, and to a navigation only where there is no channel.
TEST(bridge_script, the_host_message_route_posts_the_sentinel_url) {
  auto script = velk::app::bridge_script("https://play.velkarithe.com", velk::app::SENTINEL_HOST,
                                         velk::app::bridge_route::host_message);
  ASSERT_TRUE(script.has_value());
  const std::string_view text = *script;
  // In a raw string the \n stays a backslash and an n, so the page's own script turns it into the
  // line break between "velk-open" and the URL. The bind keeps host as the receiver once
  // postMessage is held in a variable; with no usable postMessage, post is null and the location
  // branch runs.
  constexpr std::string_view OPEN =
      R"js(  const host = window.chrome && window.chrome.webview;
  const post = host && typeof host.postMessage === "function" ? host.postMessage.bind(host) : null;
  const open = (u) => { try { const s = "https://open.velkarithe.invalid/#" + encodeURIComponent(new URL(String(u), location.href).href); if (post) { post("velk-open\n" + s); } else { location.href = s; } } catch (e) {} };
)js";
  EXPECT_NE(text.find(OPEN), std::string_view::npos) << text;
  const std::string_view expected = EXPECTED;
  // The search includes the two-space indent, so the tail starts at the beginning of a line and
  // covers everything after the definition of open. The head checked below is the function's
  // opening and the origin guard.
  const auto rest = expected.find("  window.VelkaritheDesktop");
  EXPECT_TRUE(text.ends_with(expected.substr(rest)));
  EXPECT_TRUE(text.starts_with(expected.substr(0, expected.find("  const open"))));
}

// A // comment runs to the end of its line, so the newline after it must survive: were the lines
// joined, the closing })(); would become part of the comment and the script would not parse.
TEST(bridge_script, the_comment_ends_the_click_listener_line) {
  auto script = velk::app::bridge_script(velk::config::SERVER, velk::app::SENTINEL_HOST);
  ASSERT_TRUE(script.has_value());
  const std::string_view text = *script;
  const auto listener = text.find("document.addEventListener(\"click\"");
  // Fatal, because substr throws when given npos as its start.
  ASSERT_NE(listener, std::string_view::npos);
  const auto line_end = text.find('\n', listener);
  EXPECT_TRUE(text.substr(listener, line_end - listener)
                  .ends_with("}, true); // links meant for a new tab: the user's browser"));
  EXPECT_NE(text.find(std::string("location.origin !== \"") + std::string(velk::config::SERVER) +
                      "\") return;"),
            std::string_view::npos);
}

// Both values land inside double-quoted script strings. A quote would end the string, a trailing
// backslash would escape its closing quote, and a raw CR or LF would break it.
TEST(bridge_script, refuses_text_that_would_leave_the_string) {
  struct row {
    std::string_view origin;
    std::string_view sentinel;
    bool ok;
  };
  // Non-ASCII text is refused whether it is a letter (C3 A9) or the line separator U+2028 (E2 80
  // A8), and so is an empty value in either position.
  constexpr row ROWS[] = {
      {"https://play.velkarithe.com", "open.velkarithe.invalid", true},
      {"http://127.0.0.1:47831", "open.velkarithe.invalid", true},
      {"https://a\"+alert(1)+\"", "open.velkarithe.invalid", false},
      {"https://a\\", "open.velkarithe.invalid", false},
      {"https://a\nb", "open.velkarithe.invalid", false},
      {"https://a\rb", "open.velkarithe.invalid", false},
      {"https://\xC3\xA9.example", "open.velkarithe.invalid", false},
      {"https://a\xE2\x80\xA8", "open.velkarithe.invalid", false},
      {"", "open.velkarithe.invalid", false},
      {"https://play.velkarithe.com", "", false},
      {"https://play.velkarithe.com", "x\"y", false},
  };
  for (const auto& r : ROWS) {
    EXPECT_EQ(velk::app::bridge_script(r.origin, r.sentinel).has_value(), r.ok) << r.origin;
  }
}

}  // namespace
