// Feeds arbitrary bytes to the URL parser, alone and against a base URL. Any crash or sanitizer
// report is a bug, and so is a URL whose href does not parse back to the same href.
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

#include "url/url.h"

namespace {

void check_round_trip(const velk::url::url& parsed) {
  const std::string href = parsed.href();
  const auto again = velk::url::parse(href);
  if (!again || again->href() != href) {
    std::cerr << "href does not parse back to itself: " << href << "\n";
    std::abort();
  }
  // The getters and the origin must be defined for every URL.
  const std::string all = parsed.protocol() + parsed.host_and_port() + parsed.hostname() +
                          parsed.port_text() + parsed.pathname() + parsed.search() + parsed.hash() +
                          parsed.origin().serialize();
  if (all.empty()) {
    std::abort();  // protocol() alone is never empty
  }
}

}  // namespace

// libFuzzer's entry point; its name is fixed.
extern "C" int LLVMFuzzerTestOneInput(  // NOLINT(readability-identifier-naming)
    const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (const auto parsed = velk::url::parse(input)) {
    check_round_trip(*parsed);
  }
  static const auto bases = {
      velk::url::parse("https://play.velkarithe.com/lobby/room?x=1#top").value(),
      velk::url::parse("file:///C:/games/velkarithe/").value(),
      velk::url::parse("velkarithe:auth?code=1").value(),
      velk::url::parse("sc://host/a/b").value(),
  };
  // The first byte picks a base; the rest is the relative reference.
  if (size > 0) {
    const auto& base = *(bases.begin() + data[0] % bases.size());
    if (const auto parsed = velk::url::parse(input.substr(1), &base)) {
      check_round_trip(*parsed);
    }
  }
  return 0;
}
