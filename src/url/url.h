// URL parsing and origins as the WHATWG URL Standard defines them (https://url.spec.whatwg.org/).
// The navigation filter decides what a page may do from these values, so any difference from the
// web engines' own parser would be a hole: this follows the Standard to the letter.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace velk::url {

// https://html.spec.whatwg.org/multipage/browsers.html#concept-origin
struct origin {
  bool opaque = true;
  std::string scheme;
  std::string host;                   // serialised host
  std::optional<std::uint16_t> port;  // empty for the scheme's default port

  // "null" for an opaque origin, else scheme "://" host [":" port].
  [[nodiscard]] std::string serialize() const;
};

// Same origin: scheme, host and port equal; an opaque origin equals no other origin.
[[nodiscard]] bool same_origin(const origin& a, const origin& b);

// https://url.spec.whatwg.org/#concept-url
class url {
 public:
  // Components as the Standard holds them (not the setter/getter forms).
  std::string scheme;                      // lower case, without ":"
  std::string username;                    // percent-encoded
  std::string password;                    // percent-encoded
  std::optional<std::string> host;         // serialised host; empty optional is the null host
  std::optional<std::uint16_t> port;       // empty for null (default ports are never stored)
  std::vector<std::string> path;           // segments, when the path is not opaque
  std::optional<std::string> opaque_path;  // set when the URL has an opaque path
  std::optional<std::string> query;        // without "?"
  std::optional<std::string> fragment;     // without "#"

  [[nodiscard]] bool is_special() const;
  [[nodiscard]] bool has_opaque_path() const { return opaque_path.has_value(); }

  // https://url.spec.whatwg.org/#concept-url-serializer
  [[nodiscard]] std::string href() const;
  // https://url.spec.whatwg.org/#concept-url-origin
  [[nodiscard]] velk::url::origin origin() const;

  // The URL API's getters (https://url.spec.whatwg.org/#api), used by the conformance tests.
  [[nodiscard]] std::string protocol() const;       // scheme + ":"
  [[nodiscard]] std::string host_and_port() const;  // the "host" getter
  [[nodiscard]] std::string hostname() const;
  [[nodiscard]] std::string port_text() const;
  [[nodiscard]] std::string pathname() const;
  [[nodiscard]] std::string search() const;
  [[nodiscard]] std::string hash() const;
};

// https://url.spec.whatwg.org/#concept-basic-url-parser (no state override). On failure the error's
// message is a short description such as "invalid host".
[[nodiscard]] result<url> parse(std::string_view input, const url* base = nullptr);

// Whether hosts can be read here. Domain to ASCII needs the platform's UTS #46 conversion: on Linux
// the system's ICU, which must already be loaded in the process (the web engine brings it); without
// it every domain fails to parse. The error says what is missing.
[[nodiscard]] result<void> idna_ready();

// Default port of a special scheme, or empty.
[[nodiscard]] std::optional<std::uint16_t> default_port(std::string_view scheme);

}  // namespace velk::url
