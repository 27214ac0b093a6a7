// Host parsing and serialisation (https://url.spec.whatwg.org/#hosts-(domains-and-ip-addresses)).
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace velk::url::detail {

// https://url.spec.whatwg.org/#concept-host-parser, returning the host serialised
// (https://url.spec.whatwg.org/#concept-host-serializer). input is valid UTF-8.
[[nodiscard]] result<std::string> parse_host(std::string_view input, bool is_opaque);

}  // namespace velk::url::detail
