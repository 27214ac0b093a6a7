// Our own RFC 7932 decoder.
#include "brotli/brotli.h"

namespace velk::brotli {

result<std::vector<std::uint8_t>> decode_ours(std::span<const std::uint8_t> /*stream*/,
                                              const limits& /*lim*/) {
  return error{"not implemented"};
}

}  // namespace velk::brotli
