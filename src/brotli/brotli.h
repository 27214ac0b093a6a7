// Brotli (RFC 7932) decoding of whole streams held in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/result.h"

namespace velk::brotli {

// Bounds what a stream may decode to unless the caller says otherwise: a hostile stream can declare
// far more output than it carries.
inline constexpr std::size_t DEFAULT_MAX_SIZE = std::size_t{1} << 28;

struct limits {
  // When the decoded size is known beforehand (the asset table stores it), the buffer is allocated
  // once at that size and a stream that decodes to any other size is an error.
  std::optional<std::size_t> expected_size{};
  std::size_t max_size = DEFAULT_MAX_SIZE;
};

// Decodes one complete stream. Truncated, malformed or over-long streams, and bytes after the end
// of the stream, are errors. Uses the platform's Brotli library where there is one, `decode_ours`
// elsewhere.
[[nodiscard]] result<std::vector<std::uint8_t>> decode(std::span<const std::uint8_t> stream,
                                                       const limits& lim = {});

// Our own decoder, the same contract; the one used where no Brotli library is available.
[[nodiscard]] result<std::vector<std::uint8_t>> decode_ours(std::span<const std::uint8_t> stream,
                                                            const limits& lim = {});

}  // namespace velk::brotli
