// The local origin on backends that serve the packed files under a URL scheme of their own.
#pragma once

#include <string>
#include <string_view>

namespace velk::shell {

// The address of a packed file on the local origin: LOCAL_SCHEME "://" LOCAL_HOST followed by the
// asset key ("/index.html").
[[nodiscard]] std::string local_address(std::string_view key);

// The request target (path, query and fragment, still percent-encoded) of an address on the local
// scheme, which is what the asset table answers. Whatever the address holds, the result starts with
// "/": a request for the bare origin asks for "/".
[[nodiscard]] std::string local_request_target(std::string_view address);

}  // namespace velk::shell
