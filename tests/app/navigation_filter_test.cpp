// The navigation filter as a table: address in, decision and opened address out.
#include "main/navigation_filter.h"

#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

using velk::app::navigation_filter;
using velk::shell::navigation_decision;
using velk::shell::navigation_verdict;

struct row {
  std::string_view input;
  navigation_decision decision;
  std::optional<std::string_view> open;
};

constexpr auto ALLOW = navigation_decision::allow;
constexpr auto CANCEL = navigation_decision::cancel;
constexpr std::nullopt_t NOTHING = std::nullopt;

navigation_filter filter_for(std::string_view server) {
  auto parsed = velk::url::parse(server);
  EXPECT_TRUE(parsed.has_value()) << server;
  return navigation_filter(*parsed);
}

void check(const navigation_filter& filter, const row& r) {
  auto target = velk::url::parse(r.input);
  ASSERT_TRUE(target.has_value()) << r.input << ": " << target.error_message();
  const navigation_verdict verdict = filter.judge(*target);
  EXPECT_EQ(verdict.decision, r.decision) << r.input;
  const std::optional<std::string> expected =
      r.open ? std::optional<std::string>(std::string(*r.open)) : std::nullopt;
  EXPECT_EQ(verdict.open, expected) << r.input;
  if (verdict.decision == ALLOW) {
    EXPECT_FALSE(verdict.open.has_value()) << r.input;
  }
}

// A production-like https game server.
constexpr row HTTPS_SERVER_ROWS[] = {
    // The sentinel host, any scheme and port: only an http(s) address in the fragment opens.
    {"https://open.velkarithe.invalid/#https%3A%2F%2Fexample.com%2Fsign-in%3Fnext%3D%252Fhome",
     CANCEL, "https://example.com/sign-in?next=%2Fhome"},
    {"https://open.velkarithe.invalid/#http%3A%2F%2Fexample.com%2F", CANCEL, "http://example.com/"},
    {"http://open.velkarithe.invalid/#https%3A%2F%2Fexample.com%2F", CANCEL,
     "https://example.com/"},
    {"https://open.velkarithe.invalid:8443/x?y#https%3A%2F%2Fexample.com%2F", CANCEL,
     "https://example.com/"},
    {"velkarithe-app://open.velkarithe.invalid/#https%3A%2F%2Fexample.com%2F", CANCEL,
     "https://example.com/"},
    {"https://OPEN.Velkarithe.INVALID/#https%3A%2F%2Fexample.com%2F", CANCEL,
     "https://example.com/"},
    {"https://open.velkarithe.invalid/", CANCEL, NOTHING},   // no "#"
    {"https://open.velkarithe.invalid/#", CANCEL, NOTHING},  // empty fragment
    {"https://open.velkarithe.invalid/#mailto%3Aa%40example.com", CANCEL, NOTHING},
    {"https://open.velkarithe.invalid/#HTTPS%3A%2F%2Fexample.com%2F", CANCEL, NOTHING},
    {"https://open.velkarithe.invalid/#%20https%3A%2F%2Fexample.com%2F", CANCEL, NOTHING},
    {"https://open.velkarithe.invalid/#javascript%3Aalert(1)", CANCEL, NOTHING},
    {"https://open.velkarithe.invalid/#https://example.com/raw", CANCEL, "https://example.com/raw"},
    {"https://open.velkarithe.invalid/#https%3a%2f%2fexample.com%2fa%2Fb", CANCEL,
     "https://example.com/a/b"},
    // Bad escapes stay as they are, then the parser encodes the lone "%" nowhere (it is kept).
    {"https://open.velkarithe.invalid/#https%3A%2F%2Fexample.com%2F%zz", CANCEL,
     "https://example.com/%zz"},
    {"https://open.velkarithe.invalid/#https%3A%2F%2Fexample.com%2Fa%4", CANCEL,
     "https://example.com/a%4"},
    {"https://open.velkarithe.invalid/#https%3A%2F%2Fexample.com%2Fa%", CANCEL,
     "https://example.com/a%"},
    // Invalid UTF-8 becomes U+FFFD, which the parser encodes again.
    {"https://open.velkarithe.invalid/#https%3A%2F%2Fexample.com%2F%FF", CANCEL,
     "https://example.com/%EF%BF%BD"},
    {"https://open.velkarithe.invalid/#https%3A%2F%2Fexample.com%2F%C3%A9", CANCEL,
     "https://example.com/%C3%A9"},
    // Quotes, spaces and control characters never reach the desktop as they are.
    {"https://open.velkarithe.invalid/#https%3A%2F%2Fexample.com%2F%22%20--new-window%20%22x",
     CANCEL, "https://example.com/%22%20--new-window%20%22x"},
    {"https://open.velkarithe.invalid/#https%3A%2F%2Fexample.com%2F'%3B%60id%60", CANCEL,
     "https://example.com/';%60id%60"},
    {"https://open.velkarithe.invalid/#https%3A%2F%2Fexample.com%0A%2Fa%09b", CANCEL,
     "https://example.com/ab"},
    {"https://open.velkarithe.invalid/#https%3A%2F%2Fexa%00mple.com%2F", CANCEL, NOTHING},
    {"https://open.velkarithe.invalid/#https%3A%2F%2Fexa%20mple.com%2F", CANCEL, NOTHING},
    {"https://open.velkarithe.invalid/#https%3A%2F%2F", CANCEL, NOTHING},
    {"https://open.velkarithe.invalid/#https%3A%2F%2Fexample.com%2F%23inner", CANCEL,
     "https://example.com/#inner"},
    // Nested sentinel: opened as the address it is (it can never resolve).
    {"https://open.velkarithe.invalid/"
     "#https%3A%2F%2Fopen.velkarithe.invalid%2F%23https%253A%252F%252Fx",
     CANCEL, "https://open.velkarithe.invalid/#https%3A%2F%2Fx"},
    // Trailing dot: not the sentinel host, so the whole address goes to the browser.
    {"https://open.velkarithe.invalid./#https%3A%2F%2Fexample.com%2F", CANCEL,
     "https://open.velkarithe.invalid./#https%3A%2F%2Fexample.com%2F"},
    {"https://xopen.velkarithe.invalid/#https%3A%2F%2Fexample.com%2F", CANCEL,
     "https://xopen.velkarithe.invalid/#https%3A%2F%2Fexample.com%2F"},

    // The game server origin.
    {"https://play.velkarithe.com", ALLOW, NOTHING},
    {"https://play.velkarithe.com/a/b?c=d#e", ALLOW, NOTHING},
    {"https://PLAY.Velkarithe.com:443/", ALLOW, NOTHING},
    {"https://user:pw@play.velkarithe.com/", ALLOW, NOTHING},
    {"blob:https://play.velkarithe.com/6f1c6d4e-0000-4000-8000-000000000000", ALLOW, NOTHING},
    {"http://play.velkarithe.com/", CANCEL, "http://play.velkarithe.com/"},
    {"https://play.velkarithe.com:8443/x", CANCEL, "https://play.velkarithe.com:8443/x"},
    {"https://play.velkarithe.com./", CANCEL, "https://play.velkarithe.com./"},
    {"https://play.velkarithe.com@evil.example/", CANCEL,
     "https://play.velkarithe.com@evil.example/"},
    {"https://play.velkarithe.com.evil.example/", CANCEL,
     "https://play.velkarithe.com.evil.example/"},
    {"https://evil.example/play.velkarithe.com", CANCEL,
     "https://evil.example/play.velkarithe.com"},
    {"wss://play.velkarithe.com/", CANCEL, NOTHING},

    // "localhost" under http, https, ws and wss, whatever the port or path; other schemes there
    // fall to the last rule.
    {"http://localhost/", ALLOW, NOTHING},
    {"https://localhost:8443/x?y#z", ALLOW, NOTHING},
    {"http://LOCALHOST:1/", ALLOW, NOTHING},
    {"ws://localhost/", ALLOW, NOTHING},
    {"wss://localhost:9/s", ALLOW, NOTHING},
    {"foo://localhost/x", CANCEL, NOTHING},
    {"velkarithe://localhost/auth?code=x", CANCEL, NOTHING},
    {"mailto://localhost/x", CANCEL, NOTHING},
    {"ftp://localhost/x", CANCEL, NOTHING},
    {"velkarithe-app://localhost/index.html", ALLOW, NOTHING},  // the local scheme, any host
    {"http://localhost./", CANCEL, "http://localhost./"},
    {"http://app.localhost/", CANCEL, "http://app.localhost/"},
    {"http://localhost@evil.example/", CANCEL, "http://localhost@evil.example/"},
    {"file://localhost/etc/passwd", CANCEL, NOTHING},  // the parser drops a file URL's "localhost"

    // The local origin: its host name as "localhost" is, and its scheme with any host.
    {"velkarithe-app://velkarithe.localhost/index.html", ALLOW, NOTHING},
    {"http://velkarithe.localhost/", ALLOW, NOTHING},
    {"https://velkarithe.localhost:9/x", ALLOW, NOTHING},
    {"mailto://velkarithe.localhost/x", CANCEL, NOTHING},
    {"foo://velkarithe.localhost/", CANCEL, NOTHING},
    {"velkarithe-app://elsewhere/x", ALLOW, NOTHING},
    {"velkarithe-app:/index.html", ALLOW, NOTHING},
    {"https://velkarithe.localhost.evil.example/", CANCEL,
     "https://velkarithe.localhost.evil.example/"},

    // Other web addresses: to the browser, normalised, fragment included.
    {"https://example.com/a?b#c", CANCEL, "https://example.com/a?b#c"},
    {"HTTP://Example.COM:80", CANCEL, "http://example.com/"},
    {"https://example.com/a/../b/./c", CANCEL, "https://example.com/b/c"},
    {"https://xn--nxasmq6b.example/", CANCEL, "https://xn--nxasmq6b.example/"},
    {"http://127.0.0.1:47831/", CANCEL, "http://127.0.0.1:47831/"},

    // Everything else: dropped.
    {"mailto:someone@example.com", CANCEL, NOTHING},
    {"tel:+123456", CANCEL, NOTHING},
    {"data:text/html,<p>hi</p>", CANCEL, NOTHING},
    {"about:blank", CANCEL, NOTHING},
    {"about:srcdoc", CANCEL, NOTHING},
    {"file:///etc/passwd", CANCEL, NOTHING},
    {"javascript:alert(1)", CANCEL, NOTHING},
    {"velkarithe://auth?code=1", CANCEL, NOTHING},
    {"blob:https://evil.example/6f1c6d4e-0000-4000-8000-000000000000", CANCEL, NOTHING},
    {"blob:null/6f1c6d4e", CANCEL, NOTHING},
    {"ftp://example.com/", CANCEL, NOTHING},
    {"ws://example.com/", CANCEL, NOTHING},
};

TEST(navigation_filter, https_game_server_table) {
  const navigation_filter filter = filter_for("https://play.velkarithe.com");
  for (const row& r : HTTPS_SERVER_ROWS) {
    check(filter, r);
  }
}

// The loopback server of local test builds: same rules, with a port.
constexpr row LOOPBACK_SERVER_ROWS[] = {
    {"http://127.0.0.1:47831/", ALLOW, NOTHING},
    {"http://127.0.0.1:47831/game?x=1", ALLOW, NOTHING},
    {"http://2130706433:47831/", ALLOW, NOTHING},
    {"http://0x7f.1:47831/", ALLOW, NOTHING},
    {"https://127.0.0.1:47831/", CANCEL, "https://127.0.0.1:47831/"},
    {"http://127.0.0.1/", CANCEL, "http://127.0.0.1/"},
    {"http://127.0.0.1:47832/", CANCEL, "http://127.0.0.1:47832/"},
    {"http://127.0.0.2:47831/", CANCEL, "http://127.0.0.2:47831/"},
    {"http://localhost:47831/", ALLOW, NOTHING},
    {"https://play.velkarithe.com/", CANCEL, "https://play.velkarithe.com/"},
};

TEST(navigation_filter, loopback_game_server_table) {
  const navigation_filter filter = filter_for("http://127.0.0.1:47831");
  for (const row& r : LOOPBACK_SERVER_ROWS) {
    check(filter, r);
  }
}

TEST(navigation_filter, scope_describes_the_allowed_origins) {
  using velk::shell::scope_entry;
  const navigation_filter filter = filter_for("http://127.0.0.1:47831");
  std::vector<scope_entry> expected = {{"http", "127.0.0.1", false, 47831, "", true}};
  for (const char* host : {"localhost", "velkarithe.localhost"}) {
    for (const char* scheme : {"http", "https", "ws", "wss"}) {
      expected.push_back({scheme, host});
    }
  }
  expected.push_back({"velkarithe-app", "", true, std::nullopt, "open.velkarithe.invalid"});
  EXPECT_EQ(filter.scope(), expected);

  const navigation_filter https = filter_for("https://play.velkarithe.com");
  ASSERT_FALSE(https.scope().empty());
  EXPECT_EQ(https.scope().front(),
            (scope_entry{"https", "play.velkarithe.com", false, std::nullopt, "", true}));
  // A game server on the sentinel host would let the engine skip the sentinel rule: it stays out.
  EXPECT_EQ(filter_for("https://open.velkarithe.invalid").scope().front().host, "localhost");
}

// Every address in the scope, which engines may let through without asking, is one the filter
// allows and opens nothing for.
TEST(navigation_filter, scope_covers_only_allowed_addresses) {
  for (const char* server : {"https://play.velkarithe.com", "http://127.0.0.1:47831"}) {
    const navigation_filter filter = filter_for(server);
    for (const auto& rows :
         {std::span<const row>(HTTPS_SERVER_ROWS), std::span<const row>(LOOPBACK_SERVER_ROWS)}) {
      for (const row& r : rows) {
        auto target = velk::url::parse(r.input);
        ASSERT_TRUE(target.has_value());
        if (velk::shell::in_scope(filter.scope(), *target)) {
          EXPECT_EQ(filter.judge(*target), (navigation_verdict{ALLOW, std::nullopt})) << r.input;
        }
      }
    }
  }
}

TEST(navigation_filter, decode_fragment_table) {
  struct decode_row {
    std::string_view fragment;
    std::string_view text;
  };
  constexpr decode_row ROWS[] = {
      {"", ""},
      {"plain", "plain"},
      {"%", "%"},
      {"%4", "%4"},
      {"a%", "a%"},
      {"%41", "A"},
      {"%4a%4A", "JJ"},
      {"%4g", "%4g"},
      {"%g4", "%g4"},
      {"%%41", "%A"},
      {"%2541", "%41"},  // decoded once only
      {"%c3%a9", "\xC3\xA9"},
      {"%C3", "\xEF\xBF\xBD"},
      {"%C3x", "\xEF\xBF\xBDx"},
      {"%E2%82", "\xEF\xBF\xBD"},  // one replacement for a truncated sequence
      {"%E2%82%AC", "\xE2\x82\xAC"},
      {"%F0%80%80%80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // overlong
      {"%ED%A0%80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},                 // surrogate
      {"%C0%AF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"%FF", "\xEF\xBF\xBD"},
      {"%F4%90%80%80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // above U+10FFFF
      {"%F0%9F%98%80", "\xF0\x9F\x98\x80"},
      {"%00", std::string_view("\0", 1)},
  };
  for (const auto& r : ROWS) {
    EXPECT_EQ(velk::app::decode_fragment(r.fragment), r.text) << r.fragment;
  }
}

}  // namespace
