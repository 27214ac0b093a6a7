// Random bytes from the operating system, for secrets (the command channel's key).
#pragma once

#include <cstdint>
#include <span>

namespace velk::platform {

// Fills `out` from the operating system's CSPRNG; false when it cannot give the bytes.
[[nodiscard]] bool random_bytes(std::span<std::uint8_t> out);

}  // namespace velk::platform
