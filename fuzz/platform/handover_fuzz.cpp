// Random bytes through the hand-over decoder. Invariants:
// - every input gets an answer, never a crash or a hang;
// - a decoded launch has 1 ..= HANDOVER_MAX_ARGS arguments, none and no directory holding NUL, and
//   a directory that is well-formed UTF-8;
// - a decoded launch encodes again and decodes to the same launch (unless it grew past the limits:
//   a lone surrogate from another sender arrives as three bytes, and each is sent as one unit);
// - read as one argument, the bytes themselves go through the encoder and the decoder unchanged,
//   and a later deep-link lookup sees them valid or not exactly as they were.
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <span>
#include <string>
#include <string_view>

#include "base/text.h"
#include "platform/handover.h"

namespace {

[[noreturn]] void fail(std::string_view what) {
  std::cerr << what << "\n";
  std::abort();
}

}  // namespace

// libFuzzer's entry point; its name is fixed.
extern "C" int LLVMFuzzerTestOneInput(  // NOLINT(readability-identifier-naming)
    const std::uint8_t* data, std::size_t size) {
  using velk::platform::decode_handover;
  using velk::platform::encode_handover;
  const std::span<const std::uint8_t> bytes(data, size);

  if (auto launch = decode_handover(bytes)) {
    if (launch->args.empty() || launch->args.size() > velk::platform::HANDOVER_MAX_ARGS) {
      fail("argument count out of range");
    }
    for (const std::string& arg : launch->args) {
      if (arg.find('\0') != std::string::npos) {
        fail("NUL in an argument");
      }
    }
    if (launch->cwd.find('\0') != std::string::npos || !velk::text::is_utf8(launch->cwd)) {
      fail("directory not clean UTF-8");
    }
    if (const auto again = encode_handover(*launch)) {
      const auto back = decode_handover(*again);
      if (!back || back->args != launch->args || back->cwd != launch->cwd) {
        fail("a decoded launch does not round-trip");
      }
    } else if (size <= 2 * (velk::platform::HANDOVER_MAX_TEXT_UNITS / 3)) {
      fail("a decoded launch does not encode");
    }
  }

  // The input as one argument of a later launch, as a reader would keep it (NUL ends a C string).
  std::string arg(reinterpret_cast<const char*>(data), size);
  arg = arg.substr(0, arg.find('\0'));
  const auto encoded = encode_handover({{"/x", arg}, "/"});
  if (!encoded) {
    if (arg.size() <= velk::platform::HANDOVER_MAX_TEXT_UNITS / 2) {
      fail("a short launch did not encode");
    }
    return 0;
  }
  const auto decoded = decode_handover(*encoded);
  if (!decoded || decoded->args.size() != 2 || decoded->args[1] != arg) {
    fail("an argument did not arrive byte for byte");
  }
  return 0;
}
