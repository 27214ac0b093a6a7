// The message a later launch sends to the running instance: its argument list and working
// directory. Any process on the desktop can send the running instance such a message, so decoding
// checks everything (size, version, lengths, no NUL, a well-formed directory, argument count) and
// refuses anything else. Pure functions, tested on every platform.
//
// Layout, every number an unsigned 32-bit little-endian integer:
//   "VKHO" (4 bytes), version (1), argument count N (1 ..= MAX_ARGS),
//   N + 1 texts (the arguments in order, then the working directory), each as its length in UTF-16
//   units followed by the units, little-endian; nothing after the last text.
// An argument that is not valid text travels with lone surrogates (see to_escaped_utf16) and
// arrives as text that is still not valid UTF-8, so the running instance never takes it for a deep
// link.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"

namespace velk::platform {

inline constexpr std::uint32_t HANDOVER_VERSION = 1;
// A Windows command line holds at most 32767 UTF-16 units, so no real launch comes near these.
inline constexpr std::size_t HANDOVER_MAX_ARGS = 16384;
inline constexpr std::size_t HANDOVER_MAX_TEXT_UNITS = 32768;
inline constexpr std::size_t HANDOVER_MAX_BYTES = std::size_t{256} * 1024;

struct handover {
  std::vector<std::string>
      args;         // program path first; UTF-8 unless the argument was not valid text
  std::string cwd;  // UTF-8
};

// Arguments arrive byte for byte as they were sent; invalid UTF-8 in the directory is sent as
// U+FFFD. Fails only when the launch is too large to send.
[[nodiscard]] result<std::vector<std::uint8_t>> encode_handover(const handover& launch);

// The error names the first check that failed.
[[nodiscard]] result<handover> decode_handover(std::span<const std::uint8_t> bytes);

}  // namespace velk::platform
