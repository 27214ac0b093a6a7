// decode() where no Brotli library is available: our own decoder.
#include "brotli/brotli.h"

namespace velk::brotli {

result<std::vector<std::uint8_t>> decode(std::span<const std::uint8_t> stream, const limits& lim) {
  return decode_ours(stream, lim);
}

}  // namespace velk::brotli
