// The content rule list's exemptions: their patterns as text, and, run through std::regex (the
// rule language is a subset of ECMAScript expressions), never exempting an address the navigation
// filter would not allow.
#include "shell/gtk/navigation_rules.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "main/navigation_filter.h"

namespace {

using velk::shell::scope_entry;

TEST(navigation_rules, patterns_of_the_program_passes) {
  const auto server = velk::url::parse("http://127.0.0.1:47831");
  ASSERT_TRUE(server.has_value());
  const auto passes = velk::app::navigation_filter(*server).scope();
  const std::vector<std::string> expected = {
      R"(^http://([^/?#@]*@)?127\.0\.0\.1:47831[/?#])",
      R"(^http://([^/?#@]*@)?127\.0\.0\.1:47831$)",
      R"(^http://([^/?#@]*@)?localhost[/?#])",
      R"(^http://([^/?#@]*@)?localhost$)",
      R"(^http://([^/?#@]*@)?localhost:[0-9]*[/?#])",
      R"(^http://([^/?#@]*@)?localhost:[0-9]*$)",
      R"(^https://([^/?#@]*@)?localhost[/?#])",
      R"(^https://([^/?#@]*@)?localhost$)",
      R"(^https://([^/?#@]*@)?localhost:[0-9]*[/?#])",
      R"(^https://([^/?#@]*@)?localhost:[0-9]*$)",
      R"(^http://([^/?#@]*@)?velkarithe\.localhost[/?#])",
      R"(^http://([^/?#@]*@)?velkarithe\.localhost$)",
      R"(^http://([^/?#@]*@)?velkarithe\.localhost:[0-9]*[/?#])",
      R"(^http://([^/?#@]*@)?velkarithe\.localhost:[0-9]*$)",
      R"(^https://([^/?#@]*@)?velkarithe\.localhost[/?#])",
      R"(^https://([^/?#@]*@)?velkarithe\.localhost$)",
      R"(^https://([^/?#@]*@)?velkarithe\.localhost:[0-9]*[/?#])",
      R"(^https://([^/?#@]*@)?velkarithe\.localhost:[0-9]*$)",
      R"(^velkarithe-app:)",
  };
  EXPECT_EQ(velk::shell::gtk::scope_patterns(passes), expected);
  const std::vector<std::string> blocked_again = {
      R"(^velkarithe-app://([^/?#@]*@)?open\.velkarithe\.invalid[:/?#])",
      R"(^velkarithe-app://([^/?#@]*@)?open\.velkarithe\.invalid$)",
  };
  EXPECT_EQ(velk::shell::gtk::except_patterns(passes), blocked_again);
}

TEST(navigation_rules, default_port_ipv6_and_unwritable_passes) {
  const std::vector<scope_entry> passes = {
      {"https", "play.velkarithe.com", false, std::nullopt},
      {"http", "[::1]", false, 8080},
      {"http", "example.com", false, 80},          // the default port is never written
      {"velkarithe-app", "", true, std::nullopt},  // any host: left to the callback
      {"", "bad host", true, std::nullopt},        // not a serialised host: left out
  };
  const std::vector<std::string> expected = {
      R"(^https://([^/?#@]*@)?play\.velkarithe\.com[/?#])",
      R"(^https://([^/?#@]*@)?play\.velkarithe\.com$)",
      R"(^http://([^/?#@]*@)?\[::1\]:8080[/?#])",
      R"(^http://([^/?#@]*@)?\[::1\]:8080$)",
      R"(^http://([^/?#@]*@)?example\.com[/?#])",
      R"(^http://([^/?#@]*@)?example\.com$)",
  };
  EXPECT_EQ(velk::shell::gtk::scope_patterns(passes), expected);
}

TEST(navigation_rules, rule_list_is_block_then_exemptions) {
  const std::vector<scope_entry> passes = {{"", "localhost", true, std::nullopt}};
  std::string expected =
      R"([{"trigger":{"url-filter":".*","resource-type":["document"],"load-context":["top-frame"]},)"
      R"("action":{"type":"block"}})";
  for (const char* pattern : {R"(^[a-z][-+.a-z0-9]*://([^/?#@]*@)?localhost[/?#])",
                              R"(^[a-z][-+.a-z0-9]*://([^/?#@]*@)?localhost$)",
                              R"(^[a-z][-+.a-z0-9]*://([^/?#@]*@)?localhost:[0-9]*[/?#])",
                              R"(^[a-z][-+.a-z0-9]*://([^/?#@]*@)?localhost:[0-9]*$)"}) {
    expected +=
        std::string(",\n{\"trigger\":{\"url-filter\":\"") + pattern +
        R"(","url-filter-is-case-sensitive":true},"action":{"type":"ignore-previous-rules"}})";
  }
  expected += "]\n";
  EXPECT_EQ(velk::shell::gtk::content_rules(passes), expected);
}

// Whatever an exemption matches, the filter allows; and the usual allowed addresses are matched.
TEST(navigation_rules, exemptions_agree_with_the_filter) {
  struct row {
    std::string_view input;
    bool exempt;
  };
  constexpr row ROWS[] = {
      {"http://127.0.0.1:47831/", true},
      {"http://127.0.0.1:47831/a?b#c", true},
      {"http://user:pw@127.0.0.1:47831/", true},
      {"http://127.0.0.1:57831/", false},
      {"http://127.0.0.1:4783/", false},
      {"https://127.0.0.1:47831/", false},
      {"http://127.0.0.1.evil.example:47831/", false},
      {"http://127.0.0.1.evil.example:47831/", false},
      {"http://evil.example/?http://127.0.0.1:47831/", false},
      {"http://localhost/", true},
      {"http://localhost:3000/x", true},
      {"https://localhost/", true},
      {"ws://localhost/", false},  // allowed, though never a document: no exemption needed
      {"foo://localhost", false},
      {"mailto://localhost/x", false},
      {"velkarithe-app://localhost/", true},  // the local scheme, any host
      {"velkarithe-app://open.velkarithe.invalid/#https%3A%2F%2Fexample.com%2F", false},
      {"velkarithe-app://u@open.velkarithe.invalid:1/", false},
      {"velkarithe-app://open.velkarithe.invalid", false},
      {"velkarithe-app://open.velkarithe.invalidx/", true},
      {"velkarithe-app:/index.html", true},
      {"http://localhost./", false},
      {"http://localhostx/", false},
      {"http://x.localhost/", false},
      {"http://localhost@evil.example/", false},
      {"http://localhost:0%3B7@0.0.3.129/", false},  // found by the fuzz target
      {"http://localhost:1@evil.example/", false},
      {"http://localhost:x@evil.example:8080/", false},
      {"http://velkarithe.localhost:1@evil.example/", false},
      {"http://127.0.0.1:47831:1@evil.example/", false},
      {"http://localhost:8080/", true},
      {"http://localhost:8080?q", true},
      {"velkarithe-app://velkarithe.localhost/index.html", true},
      {"velkarithe-app://velkarithe.localhost.evil/", true},
      {"https://open.velkarithe.invalid/#https%3A%2F%2Flocalhost%2F", false},
      {"blob:http://127.0.0.1:47831/x", false},
      {"about:blank", false},
      {"data:text/html,localhost", false},
  };
  const auto server = velk::url::parse("http://127.0.0.1:47831");
  ASSERT_TRUE(server.has_value());
  const velk::app::navigation_filter filter(*server);
  std::vector<std::regex> exemptions;
  for (const auto& pattern : velk::shell::gtk::scope_patterns(filter.scope())) {
    exemptions.emplace_back(pattern, std::regex::ECMAScript);
  }
  std::vector<std::regex> blocked_again;
  for (const auto& pattern : velk::shell::gtk::except_patterns(filter.scope())) {
    blocked_again.emplace_back(pattern, std::regex::ECMAScript);
  }
  for (const row& r : ROWS) {
    const auto target = velk::url::parse(r.input);
    ASSERT_TRUE(target.has_value()) << r.input;
    const std::string href = target->href();
    bool exempt = false;
    for (const auto& e : exemptions) {
      exempt = exempt || std::regex_search(href, e);
    }
    for (const auto& b : blocked_again) {
      exempt = exempt && !std::regex_search(href, b);
    }
    EXPECT_EQ(exempt, r.exempt) << href;
    // The check made without a rule list admits exactly what the exemptions do.
    EXPECT_EQ(velk::shell::gtk::admitted_by_rules(filter.scope(), *target), r.exempt) << href;
    if (exempt) {
      EXPECT_EQ(filter.judge(*target),
                (velk::shell::navigation_verdict{velk::shell::navigation_decision::allow, {}}))
          << href;
    }
  }
}

// The navigation script carries the same patterns and posts to the handler it is given.
TEST(navigation_rules, navigation_script_uses_the_patterns) {
  const std::vector<scope_entry> passes = {
      {"http", "127.0.0.1", false, 47831},
      {"", "bad host", true, std::nullopt},  // left out, as from the rule list
      {"app", "", true, std::nullopt, "no.invalid"},
  };
  const std::string script = velk::shell::gtk::navigation_script(passes, "velk_nav");
  const std::string expected =
      "(() => {\n"
      "  if (typeof navigation !== \"object\" || navigation === null) { return; }\n"
      "  const passes = [new RegExp(\"^http://([^/?#@]*@)?127\\\\.0\\\\.0\\\\.1:47831[/?#]\"), "
      "new RegExp(\"^http://([^/?#@]*@)?127\\\\.0\\\\.0\\\\.1:47831$\"), new RegExp(\"^app:\")];\n"
      "  const blocks = [new RegExp(\"^app://([^/?#@]*@)?no\\\\.invalid[:/?#]\"), "
      "new RegExp(\"^app://([^/?#@]*@)?no\\\\.invalid$\")];\n"
      "  const post = window.webkit.messageHandlers[\"velk_nav\"];\n"
      "  navigation.addEventListener(\"navigate\", (e) => {\n"
      "    if (!e.cancelable || e.destination.sameDocument || e.navigationType === \"traverse\") "
      "{ return; }\n"
      "    if (typeof e.downloadRequest === \"string\") { return; }\n"
      "    const to = e.destination.url;\n"
      "    if (passes.some((p) => p.test(to)) && !blocks.some((b) => b.test(to))) { return; }\n"
      "    e.preventDefault();\n"
      "    post.postMessage(to);\n"
      "  });\n"
      "})();\n";
  EXPECT_EQ(script, expected);
}

}  // namespace
