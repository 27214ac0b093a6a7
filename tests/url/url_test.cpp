// Origins, their comparison, default ports and the parser's error descriptions.
#include "url/url.h"

#include <gtest/gtest.h>

namespace {

using velk::url::parse;

// An ASSERT cannot be used in a function that returns a value, so a failed parse is recorded and a
// default origin returned, which lets the table go on.
velk::url::origin origin_of(std::string_view text) {
  auto parsed = parse(text);
  EXPECT_TRUE(parsed) << text;
  return parsed ? parsed->origin() : velk::url::origin{};
}

// A port is written only when it differs from the scheme's default: 443 disappears from an https
// origin, 8443 stays. A blob URL takes the origin of the URL inside it when that is https, but
// gives "null" around ftp.
TEST(url_origin, serialisation) {
  const std::pair<std::string_view, std::string_view> rows[] = {
      {"https://play.velkarithe.com/lobby?x=1#y", "https://play.velkarithe.com"},
      {"HTTPS://Play.Velkarithe.COM:443/", "https://play.velkarithe.com"},
      {"https://play.velkarithe.com:8443/", "https://play.velkarithe.com:8443"},
      {"http://127.0.0.1:47831/", "http://127.0.0.1:47831"},
      {"http://[::1]:80/", "http://[::1]"},
      {"ws://example.com:80/", "ws://example.com"},
      {"blob:https://example.com/uuid", "https://example.com"},
      {"blob:ftp://example.com/uuid", "null"},
      {"file:///C:/x", "null"},
      {"velkarithe://auth?code=1", "null"},
      {"data:text/html,hi", "null"},
      {"about:blank", "null"},
  };
  for (const auto& [input, expected] : rows) {
    EXPECT_EQ(origin_of(input).serialize(), expected) << input;
  }
}

TEST(url_origin, same_origin) {
  struct row {
    std::string_view a;
    std::string_view b;
    bool same;
  };
  const row rows[] = {
      {"https://play.velkarithe.com/", "https://play.velkarithe.com/other?q#f", true},
      {"https://play.velkarithe.com/", "https://PLAY.velkarithe.com:443/", true},
      {"https://play.velkarithe.com/", "https://user:pw@play.velkarithe.com/", true},
      {"https://play.velkarithe.com/", "http://play.velkarithe.com/", false},
      {"https://play.velkarithe.com/", "https://play.velkarithe.com:444/", false},
      {"https://play.velkarithe.com/", "https://evil.velkarithe.com/", false},
      {"https://play.velkarithe.com/", "https://play.velkarithe.com.evil.test/", false},
      {"http://127.0.0.1:47831/", "http://0x7f.1:47831/", true},
      {"http://127.0.0.1:47831/", "http://localhost:47831/", false},
      {"https://xn--bcher-kva.example/",
       "https://B\xC3\xBC"
       "cher.example/",
       true},
      {"blob:https://play.velkarithe.com/1", "https://play.velkarithe.com/", true},
      {"data:text/html,x", "data:text/html,x", false},  // opaque origins equal no other origin
      {"file:///a", "file:///a", false},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(velk::url::same_origin(origin_of(r.a), origin_of(r.b)), r.same)
        << r.a << " vs " << r.b;
    // The comparison has to be symmetric, so each row is run in both directions.
    EXPECT_EQ(velk::url::same_origin(origin_of(r.b), origin_of(r.a)), r.same)
        << r.b << " vs " << r.a;
  }
}

// Schemes without a default port give no value rather than 0.
TEST(url_origin, default_ports) {
  EXPECT_EQ(velk::url::default_port("http"), 80);
  EXPECT_EQ(velk::url::default_port("https"), 443);
  EXPECT_EQ(velk::url::default_port("ws"), 80);
  EXPECT_EQ(velk::url::default_port("wss"), 443);
  EXPECT_EQ(velk::url::default_port("ftp"), 21);
  EXPECT_EQ(velk::url::default_port("file"), std::nullopt);
  EXPECT_EQ(velk::url::default_port("velkarithe"), std::nullopt);
  EXPECT_EQ(velk::url::default_port("HTTP"),
            std::nullopt);  // schemes are compared parsed, in lower case
}

// Each input breaks one part of the URL: 99999 is above the highest port, 65535; [1:2:3] has three
// of eight groups and no "::"; 256 does not fit the last byte of an IPv4 address; %00 decodes to a
// character that a host may not hold.
TEST(url_parse, error_descriptions) {
  const std::pair<std::string_view, std::string_view> rows[] = {
      {"", "missing scheme"},
      {"/lobby", "missing scheme"},
      {"https://", "missing host"},
      {"https://user@/", "missing host"},
      {"https://host:99999/", "invalid port"},
      {"https://host:12a/", "invalid port"},
      {"https://[::1/", "invalid IPv6 address"},
      {"https://[1:2:3]/", "invalid IPv6 address"},
      {"https://1.2.3.256/", "invalid IPv4 address"},
      {"https://a b/", "invalid host"},
      {"https://ex%00ample/", "invalid host"},
      {"https://\xE2\x80\x8D.com/", "invalid host"},  // a lone ZERO WIDTH JOINER fails CheckJoiners
  };
  for (const auto& [input, message] : rows) {
    const auto parsed = parse(input);
    // Ends the test at an input that parses, since the message below is read from a failed result.
    ASSERT_FALSE(parsed) << input;
    EXPECT_EQ(parsed.error_message(), message) << input;
  }
}

// The base ends in "room" without a slash, so "table" replaces that segment, and surplus ".."
// steps stop at the root. "?" keeps the path, "#" keeps path and query, and "//" keeps the scheme
// alone. Backslashes count as slashes in an https URL, so the last row leads to another host; a
// caller that must stay on one server has to compare the parsed origin, not the text.
TEST(url_parse, relative_references_against_the_game_server) {
  const auto base = parse("https://play.velkarithe.com/lobby/room?x#y");
  ASSERT_TRUE(base);
  const std::pair<std::string_view, std::string_view> rows[] = {
      {"/lobby", "https://play.velkarithe.com/lobby"},
      {"table", "https://play.velkarithe.com/lobby/table"},
      {"../../../a", "https://play.velkarithe.com/a"},
      {"?code=abc&state=xyz", "https://play.velkarithe.com/lobby/room?code=abc&state=xyz"},
      {"#top", "https://play.velkarithe.com/lobby/room?x#top"},
      {"//cdn.velkarithe.com/x.png", "https://cdn.velkarithe.com/x.png"},
      {"\\\\evil.test\\x", "https://evil.test/x"},
  };
  for (const auto& [input, expected] : rows) {
    const auto parsed = parse(input, &*base);
    ASSERT_TRUE(parsed) << input;
    EXPECT_EQ(parsed->href(), expected) << input;
  }
}

// One U+FFFD, written %EF%BF%BD, stands for each broken sequence: the cut-off E2 82 gives one, the
// encoded surrogate ED A0 80 three. The tab is dropped from the URL only after decoding, so C3 and
// A9 on its two sides do not join into a character.
TEST(url_parse, invalid_utf8_is_replaced) {
  const std::pair<std::string_view, std::string_view> rows[] = {
      {"https://x/\xFF", "https://x/%EF%BF%BD"},
      {"https://x/?\xC3\x28", "https://x/?%EF%BF%BD("},
      {"https://x/#\xE2\x82", "https://x/#%EF%BF%BD"},
      {"https://x/\xC3\t\xA9", "https://x/%EF%BF%BD%EF%BF%BD"},
      {"https://x/\xED\xA0\x80", "https://x/%EF%BF%BD%EF%BF%BD%EF%BF%BD"},
  };
  for (const auto& [input, expected] : rows) {
    const auto parsed = parse(input);
    ASSERT_TRUE(parsed) << input;
    EXPECT_EQ(parsed->href(), expected);
  }
  // In a host the replacement character is not escaped as in a path; the whole parse fails.
  EXPECT_FALSE(parse("https://\xFF/"));
}

}  // namespace
