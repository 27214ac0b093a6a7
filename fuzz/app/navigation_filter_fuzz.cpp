// Random addresses through the navigation filter. Invariants, for a loopback and an https game
// server alike:
// - nothing is allowed outside the game server origin, "localhost", the local host name and the
//   local scheme, and nothing allowed is ever handed to the URL opener;
// - every address handed to the opener parses as http or https and is its own serialisation;
// - the sentinel host is never allowed;
// - whatever the content rule list's exemptions match (std::regex stands in for the engine's
//   matcher; the patterns use only the common subset), the filter allows.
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
  std::vector<std::string> hosts;  // every exemption needs one of these in the address
};

judged_server make(std::string_view origin) {
  velk::url::url server = velk::url::parse(origin).value();
  velk::app::navigation_filter filter(server);
  std::vector<std::regex> exemptions;
  for (const auto& pattern : velk::shell::gtk::scope_patterns(filter.scope())) {
    exemptions.emplace_back(pattern, std::regex::ECMAScript);
  }
  std::vector<std::string> hosts;
  for (const auto& entry : filter.scope()) {
    hosts.push_back(entry.host);
  }
  return {server, filter, exemptions, hosts};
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
  // std::regex is slow: only addresses that hold a pass's host can match an exemption, and long
  // ones tell nothing new about the patterns.
  const std::string href = target.href();
  bool may_match = false;
  for (const auto& host : s.hosts) {
    may_match = may_match || href.find(host) != std::string::npos;
  }
  if (may_match && href.size() <= 512) {
    for (const auto& exemption : s.exemptions) {
      if (std::regex_search(href, exemption) && verdict.decision != navigation_decision::allow) {
        fail("the rule list exempts an address the filter refuses", target);
      }
    }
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
