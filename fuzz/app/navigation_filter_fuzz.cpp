// Random addresses through the navigation filter. Invariants, for a loopback and an https game
// server alike:
// - nothing is allowed outside the game server origin, "localhost", the local host name and the
//   local scheme, and nothing allowed is ever handed to the URL opener;
// - every address handed to the opener parses as http or https and is its own serialisation;
// - the sentinel host is never allowed;
// - whatever the content rule list lets through (an exemption matches and no block rule after the
//   exemptions does; std::regex stands in for the engine's matcher, the patterns use only the
//   common subset), the filter allows.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "main/navigation_filter.h"
#include "shell/gtk/navigation_rules.h"

namespace {

struct judged_server {
  velk::url::url server;
  velk::app::navigation_filter filter;
  std::vector<std::regex> exemptions;
  std::vector<std::regex> blocks;    // the hosts a scheme's exemption leaves out, blocked again
  std::vector<std::string> needles;  // every exemption needs one of these in the address
};

std::vector<std::regex> expressions(const std::vector<std::string>& patterns) {
  std::vector<std::regex> compiled;
  compiled.reserve(patterns.size());
  for (const auto& pattern : patterns) {
    compiled.emplace_back(pattern, std::regex::ECMAScript);
  }
  return compiled;
}

bool any_match(const std::vector<std::regex>& expressions, const std::string& text) {
  return std::any_of(expressions.begin(), expressions.end(),
                     [&](const std::regex& e) { return std::regex_search(text, e); });
}

judged_server make(std::string_view origin) {
  velk::url::url server = velk::url::parse(origin).value();
  velk::app::navigation_filter filter(server);
  // An entry's patterns spell its host out, or, for a scheme with any host, start with the scheme.
  std::vector<std::string> needles;
  for (const auto& entry : filter.scope()) {
    needles.push_back(entry.host.empty() ? entry.scheme + ":" : entry.host);
  }
  return {server, filter, expressions(velk::shell::gtk::scope_patterns(filter.scope())),
          expressions(velk::shell::gtk::except_patterns(filter.scope())), needles};
}

[[noreturn]] void fail(std::string_view what, const velk::url::url& target) {
  std::cerr << what << ": " << target.href() << "\n";
  std::abort();
}

void check(const judged_server& s, const velk::url::url& target) {
  using velk::shell::navigation_decision;
  const velk::shell::navigation_verdict verdict = s.filter.judge(target);
  if (verdict.decision == navigation_decision::allow) {
    const bool allowed_place =
        velk::url::same_origin(target.origin(), s.server.origin()) || target.host == "localhost" ||
        target.host == velk::shell::LOCAL_HOST || target.scheme == velk::shell::LOCAL_SCHEME;
    if (!allowed_place) {
      fail("allowed outside the allowed origins", target);
    }
    if (verdict.open) {
      fail("allowed and opened", target);
    }
    if (target.host == velk::app::SENTINEL_HOST) {
      fail("sentinel host allowed", target);
    }
  }
  if (verdict.open) {
    const auto opened = velk::url::parse(*verdict.open);
    if (!opened || (opened->scheme != "http" && opened->scheme != "https") ||
        opened->href() != *verdict.open) {
      std::cerr << "opened: " << *verdict.open << "\n";
      fail("opened a non-web or unnormalised address", target);
    }
  }
  // std::regex is slow: only a refused address that holds a needle can be exempted wrongly, and
  // long ones tell nothing new about the patterns.
  const std::string href = target.href();
  const bool may_match = std::any_of(s.needles.begin(), s.needles.end(), [&](const std::string& n) {
    return href.find(n) != std::string::npos;
  });
  if (may_match && href.size() <= 512 && verdict.decision != navigation_decision::allow &&
      any_match(s.exemptions, href) && !any_match(s.blocks, href)) {
    fail("the rule list exempts an address the filter refuses", target);
  }
}

constexpr std::string_view PREFIXES[] = {
    "",
    "https://open.velkarithe.invalid/#",
    "http://127.0.0.1:47831",
    "https://play.velkarithe.com",
    "http://localhost",
    "velkarithe-app://",
    "http://velkarithe.localhost",
    "blob:",
    "https://",
};

}  // namespace

// libFuzzer's entry point; its name is fixed.
extern "C" int LLVMFuzzerTestOneInput(  // NOLINT(readability-identifier-naming)
    const std::uint8_t* data, std::size_t size) {
  static const judged_server servers[] = {make("http://127.0.0.1:47831"),
                                          make("https://play.velkarithe.com")};
  if (size == 0) {
    return 0;
  }
  // The first byte picks a prefix that steers inputs towards the interesting rules; the rest is
  // the text after it.
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string input(PREFIXES[data[0] % std::size(PREFIXES)]);
  input.append(rest);
  const auto target = velk::url::parse(input);
  if (!target) {
    return 0;
  }
  for (const auto& s : servers) {
    check(s, *target);
  }
  return 0;
}
