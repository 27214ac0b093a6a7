#include "main/navigation_filter.h"

#include <utility>

#include "base/text.h"

namespace velk::app {

namespace {

// The name a local development server answers on.
constexpr std::string_view DEVELOPMENT_HOST = "localhost";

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
  return text::repair_utf8(text::percent_decode(fragment));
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
  for (const std::string_view host : {DEVELOPMENT_HOST, shell::LOCAL_HOST}) {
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
