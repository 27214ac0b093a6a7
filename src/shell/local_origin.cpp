/*
 * Builds addresses on the local origin from asset keys, and cuts such addresses back to the target
 * to serve.
 */
#include "shell/local_origin.h"

#include "shell/shell.h"

namespace velk::shell {

std::string local_address(std::string_view key) {
  std::string address;
  // The 3 is for "://" and the 1 for the slash a key may lack.
  address.reserve(LOCAL_SCHEME.size() + 3 + LOCAL_HOST.size() + key.size() + 1);
  address.append(LOCAL_SCHEME).append("://").append(LOCAL_HOST);
  if (key.empty() || key.front() != '/') {
    address.push_back('/');
  }
  address.append(key);
  return address;
}

std::string local_request_target(std::string_view address) {
  // Skip "scheme:" and the "//authority" that follows; the host plays no part in what is served.
  if (const auto colon = address.find(':'); colon != std::string_view::npos) {
    address.remove_prefix(colon + 1);
  }
  if (address.starts_with("//")) {
    address.remove_prefix(2);
    // A query or fragment can follow the host directly: "//host?q" leaves "?q", which becomes
    // "/?q" below.
    const auto end = address.find_first_of("/?#");
    address.remove_prefix(end == std::string_view::npos ? address.size() : end);
  }
  std::string target;
  if (!address.starts_with('/')) {
    target.push_back('/');
  }
  target.append(address);
  return target;
}

}  // namespace velk::shell
