#include "main/navigation_filter.h"

#include <cstdint>
#include <utility>

#include "base/text.h"

namespace velk::app {

namespace {

constexpr std::string_view LOCALHOST = "localhost";

std::string percent_decode(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = velk::text::hex_value(text[i + 1]);
      const int low = velk::text::hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        bytes.push_back(static_cast<char>((high << 4) | low));
        i += 2;
        continue;
      }
    }
    bytes.push_back(text[i]);
  }
  return bytes;
}

// UTF-8 with every maximal ill-formed subpart replaced by one U+FFFD, as the Encoding Standard's
// decoder does (so the count of replacements matches what a browser would show).
std::string repair_utf8(std::string_view bytes) {
  constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";
  std::string text;
  text.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<std::uint8_t>(bytes[i]);
    if (lead < 0x80) {
      text.push_back(bytes[i]);
      ++i;
      continue;
    }
    std::size_t needed = 0;
    std::uint8_t lower = 0x80;
    std::uint8_t upper = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      needed = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      needed = 2;
      if (lead == 0xE0) {
        lower = 0xA0;
      } else if (lead == 0xED) {
        upper = 0x9F;
      }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      needed = 3;
      if (lead == 0xF0) {
        lower = 0x90;
      } else if (lead == 0xF4) {
        upper = 0x8F;
      }
    } else {
      text.append(REPLACEMENT);
      ++i;
      continue;
    }
    std::size_t seen = 1;
    bool complete = true;
    while (seen <= needed) {
      if (i + seen >= bytes.size()) {
        complete = false;
        break;
      }
      const auto next = static_cast<std::uint8_t>(bytes[i + seen]);
      if (next < lower || next > upper) {
        complete = false;
        break;
      }
      lower = 0x80;
      upper = 0xBF;
      ++seen;
    }
    if (complete) {
      text.append(bytes.substr(i, seen));
    } else {
      text.append(REPLACEMENT);
    }
    i += seen;
  }
  return text;
}

bool starts_with_web_scheme(std::string_view text) {
  return text.starts_with("https://") || text.starts_with("http://");
}

bool is_web_scheme(std::string_view scheme) {
  return scheme == "https" || scheme == "http";
}

// Only what our own parser accepts as http(s) goes to the desktop, and only in its serialised form:
// a page can put any text in a sentinel fragment, and quotes, spaces or control characters could
// otherwise reach the browser's command line as arguments of their own.
std::optional<std::string> web_address(std::string_view text) {
  auto parsed = url::parse(text);
  if (!parsed || !is_web_scheme(parsed->scheme)) {
    return std::nullopt;
  }
  return parsed->href();
}

}  // namespace

std::string decode_fragment(std::string_view fragment) {
  return repair_utf8(percent_decode(fragment));
}

navigation_filter::navigation_filter(const url::url& server) {
  const url::origin origin = server.origin();
  // Nothing in the scope may cover the sentinel host, which is judged first; a game server on that
  // host would be a build mistake, and then its pages stay out.
  if (!origin.opaque && origin.host != SENTINEL_HOST) {
    scope_.push_back({.scheme = origin.scheme,
                      .host = origin.host,
                      .any_port = false,
                      .port = origin.port,
                      .by_origin = true});
  }
  for (const std::string_view host : {LOCALHOST, shell::LOCAL_HOST}) {
    // What a local development server speaks; any other scheme on "localhost" (mailto, ftp, the
    // application's own) falls to the last rule like everywhere else.
    for (const std::string_view scheme : {"http", "https", "ws", "wss"}) {
      scope_.push_back({.scheme = std::string(scheme), .host = std::string(host)});
    }
  }
  scope_.push_back(
      {.scheme = std::string(shell::LOCAL_SCHEME), .except_host = std::string(SENTINEL_HOST)});
}

shell::navigation_verdict navigation_filter::judge(const url::url& target) const {
  using shell::navigation_decision;
  if (target.host == SENTINEL_HOST) {
    if (!target.fragment) {
      return {};
    }
    const std::string text = decode_fragment(*target.fragment);
    if (!starts_with_web_scheme(text)) {
      return {};
    }
    return {navigation_decision::cancel, web_address(text)};
  }
  if (shell::in_scope(scope_, target)) {
    return {navigation_decision::allow, std::nullopt};
  }
  if (is_web_scheme(target.scheme)) {
    // Already parsed and serialised by our parser; parsing it again keeps the promise that every
    // address handed out is one the parser accepts.
    return {navigation_decision::cancel, web_address(target.href())};
  }
  return {};
}

}  // namespace velk::app
