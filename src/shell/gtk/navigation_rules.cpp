#include "shell/gtk/navigation_rules.h"

#include <optional>
#include <string_view>

#include "base/text.h"
#include "url/url.h"

namespace velk::shell::gtk {

namespace {

// The pattern text for a literal: the characters a serialised scheme or host may hold, with the
// expression operators among them escaped. Anything else: no pattern.
std::optional<std::string> literal_pattern(std::string_view text) {
  std::string pattern;
  for (const char c : text) {
    const bool plain =
        (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == ':';
    if (plain) {
      pattern.push_back(c);
    } else if (c == '.' || c == '+' || c == '[' || c == ']') {
      pattern.push_back('\\');
      pattern.push_back(c);
    } else {
      return std::nullopt;
    }
  }
  return pattern;
}

// The engine holds addresses serialised: scheme "://" [userinfo "@"] host [":" port] path...,
// with no "/", "?", "#" or "@" inside the userinfo, so the host is found exactly.
// Top-frame documents load over every scheme but the WebSocket ones, which need no pattern.
bool loads_documents(std::string_view scheme) {
  return scheme != "ws" && scheme != "wss";
}

void add_patterns(std::vector<std::string>& patterns, const scope_entry& entry) {
  if (!loads_documents(entry.scheme)) {
    return;
  }
  if (entry.host.empty()) {
    // A scheme with any host but one: the whole scheme here, that host blocked again afterwards
    // (except_patterns). Without such a host, the hosts judged before it cannot be left out.
    const auto scheme = literal_pattern(entry.scheme);
    if (!entry.scheme.empty() && scheme && !entry.except_host.empty() &&
        literal_pattern(entry.except_host)) {
      patterns.push_back("^" + *scheme + ":");
    }
    return;
  }
  const auto host = literal_pattern(entry.host);
  if (!host) {
    return;
  }
  std::string scheme = "[a-z][-+.a-z0-9]*";
  if (!entry.scheme.empty()) {
    const auto exact = literal_pattern(entry.scheme);
    if (!exact) {
      return;
    }
    scheme = *exact;
  }
  std::string front = "^" + scheme + "://([^/?#@]*@)?" + *host;
  if (entry.any_port) {
    // A ":" after the host is the port's only when digits and then the path, query, fragment or
    // the end follow: "http://localhost:x@evil.example/" names "localhost" as its user name.
    patterns.push_back(front + "[/?#]");
    patterns.push_back(front + "$");
    patterns.push_back(front + ":[0-9]*[/?#]");
    patterns.push_back(front + ":[0-9]*$");
    return;
  }
  // An exact port is written only when it is not the scheme's default.
  if (entry.port && entry.port != url::default_port(entry.scheme)) {
    front += ":" + std::to_string(*entry.port);
  }
  patterns.push_back(front + "[/?#]");
  patterns.push_back(front + "$");
}

}  // namespace

std::vector<std::string> except_patterns(std::span<const scope_entry> scope) {
  std::vector<std::string> patterns;
  for (const auto& entry : scope) {
    if (!entry.host.empty() || entry.scheme.empty() || entry.except_host.empty()) {
      continue;
    }
    const auto scheme = literal_pattern(entry.scheme);
    const auto host = literal_pattern(entry.except_host);
    if (scheme && host) {
      const std::string front = "^" + *scheme + "://([^/?#@]*@)?" + *host;
      patterns.push_back(front + "[:/?#]");
      patterns.push_back(front + "$");
    }
  }
  return patterns;
}

std::vector<std::string> scope_patterns(std::span<const scope_entry> scope) {
  std::vector<std::string> patterns;
  for (const auto& entry : scope) {
    add_patterns(patterns, entry);
  }
  return patterns;
}

bool admitted_by_rules(std::span<const scope_entry> scope, const url::url& target) {
  for (const auto& entry : scope) {
    // Entries that scope_patterns leaves out admit nothing here either.
    const bool written =
        loads_documents(entry.scheme) && (entry.scheme.empty() || literal_pattern(entry.scheme)) &&
        (entry.host.empty() ? !entry.scheme.empty() && !entry.except_host.empty() &&
                                  literal_pattern(entry.except_host)
                            : literal_pattern(entry.host).has_value());
    if (written && address_in(entry, target)) {
      return true;
    }
  }
  return false;
}

std::string content_rules(std::span<const scope_entry> scope) {
  std::string rules =
      "[{\"trigger\":{\"url-filter\":\".*\",\"resource-type\":[\"document\"],"
      "\"load-context\":[\"top-frame\"]},\"action\":{\"type\":\"block\"}}";
  for (const auto& pattern : scope_patterns(scope)) {
    rules.append(",\n{\"trigger\":{\"url-filter\":")
        .append(text::json_string(pattern))
        .append(",\"url-filter-is-case-sensitive\":true},")
        .append("\"action\":{\"type\":\"ignore-previous-rules\"}}");
  }
  for (const auto& pattern : except_patterns(scope)) {
    rules.append(",\n{\"trigger\":{\"url-filter\":")
        .append(text::json_string(pattern))
        .append(",\"url-filter-is-case-sensitive\":true,\"resource-type\":[\"document\"],")
        .append("\"load-context\":[\"top-frame\"]},\"action\":{\"type\":\"block\"}}");
  }
  rules.append("]\n");
  return rules;
}

std::string navigation_script(std::span<const scope_entry> scope, std::string_view handler) {
  // Same-document steps (fragments, the history API), traversals and downloads are left to the
  // engine; every pattern is written for the serialised address, as `destination.url` gives it.
  std::string script =
      "(() => {\n"
      "  if (typeof navigation !== \"object\" || navigation === null) { return; }\n"
      "  const passes = [";
  bool first = true;
  for (const auto& pattern : scope_patterns(scope)) {
    script.append(first ? "" : ", ")
        .append("new RegExp(")
        .append(text::json_string(pattern))
        .append(")");
    first = false;
  }
  script.append("];\n  const blocks = [");
  first = true;
  for (const auto& pattern : except_patterns(scope)) {
    script.append(first ? "" : ", ")
        .append("new RegExp(")
        .append(text::json_string(pattern))
        .append(")");
    first = false;
  }
  script
      .append(
          "];\n"
          "  const post = window.webkit.messageHandlers[")
      .append(text::json_string(handler))
      .append(
          "];\n"
          "  navigation.addEventListener(\"navigate\", (e) => {\n"
          "    if (!e.cancelable || e.destination.sameDocument || e.navigationType === "
          "\"traverse\") "
          "{ return; }\n"
          // A download stays a download: the shell's download guard decides on it.
          "    if (typeof e.downloadRequest === \"string\") { return; }\n"
          "    const to = e.destination.url;\n"
          "    if (passes.some((p) => p.test(to)) && !blocks.some((b) => b.test(to))) { return; }\n"
          "    e.preventDefault();\n"
          "    post.postMessage(to);\n"
          "  });\n"
          "})();\n");
  return script;
}

}  // namespace velk::shell::gtk
