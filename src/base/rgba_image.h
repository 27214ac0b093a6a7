// An image as the platforms hand it over: the executable's icon decoded at start-up, and the window
// shell's default window icon.
#pragma once

#include <cstdint>
#include <vector>

namespace velk {

// Pixels as RGBA bytes, rows top to bottom.
struct rgba_image {
  std::vector<std::uint8_t> pixels;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

}  // namespace velk
