// A window's navigation scope (shell.h): which addresses an entry covers.
#include <optional>
#include <span>
#include <string>

#include "shell/shell.h"
#include "url/url.h"

namespace velk::shell {

namespace {

bool port_in(const scope_entry& entry, const std::optional<std::uint16_t>& port) {
  if (entry.any_port) {
    return true;
  }
  // Parsed addresses hold no default port, so an entry naming one means the same as none.
  const auto wanted =
      entry.port && entry.port != url::default_port(entry.scheme) ? entry.port : std::nullopt;
  return port == wanted;
}

bool host_in(const scope_entry& entry, const std::string& host) {
  return entry.host.empty() ? host != entry.except_host : host == entry.host;
}

bool origin_in(const scope_entry& entry, const url::origin& origin) {
  return !origin.opaque && (entry.scheme.empty() || origin.scheme == entry.scheme) &&
         host_in(entry, origin.host) && port_in(entry, origin.port);
}

}  // namespace

bool address_in(const scope_entry& entry, const url::url& target) {
  if (!entry.scheme.empty() && target.scheme != entry.scheme) {
    return false;
  }
  // An address without a host is in an entry only when it names any host (and no port).
  if (!target.host) {
    return entry.host.empty() && entry.any_port;
  }
  return host_in(entry, *target.host) && port_in(entry, target.port);
}

bool in_scope(std::span<const scope_entry> scope, const url::url& target) {
  for (const auto& entry : scope) {
    if (entry.by_origin ? origin_in(entry, target.origin()) : address_in(entry, target)) {
      return true;
    }
  }
  return false;
}

}  // namespace velk::shell
