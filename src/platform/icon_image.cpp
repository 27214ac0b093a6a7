/*
 * Converts icon pixels in two passes: the first finds out whether the colour image carries alpha
 * at all, the second reorders the channels and fills alpha from the source chosen.
 */
#include "platform/icon_image.h"

#include <cstddef>

namespace velk::platform {

std::optional<velk::rgba_image> icon_to_rgba(std::span<const std::uint8_t> colour_bgra,
                                             std::span<const std::uint8_t> mask_bgra,
                                             std::uint32_t width, std::uint32_t height) {
  constexpr std::uint32_t MAX_SIDE = 4096;  // keeps the byte count far from overflow
  if (width == 0 || height == 0 || width > MAX_SIDE || height > MAX_SIDE) {
    return std::nullopt;
  }
  // At most 4096 * 4096 * 4 = 67108864 bytes, which fits even a 32-bit size_t.
  const std::size_t bytes = std::size_t{width} * height * 4;
  if (colour_bgra.size() != bytes) {
    return std::nullopt;
  }
  bool any_alpha = false;
  for (std::size_t at = 3; at < bytes; at += 4) {
    if (colour_bgra[at] != 0) {
      any_alpha = true;
      break;
    }
  }
  // The mask's length matters only when it will be read, so an icon with alpha may come with an
  // empty mask.
  if (!any_alpha && mask_bgra.size() != bytes) {
    return std::nullopt;
  }
  velk::rgba_image image;
  image.width = width;
  image.height = height;
  image.pixels.resize(bytes);
  for (std::size_t at = 0; at < bytes; at += 4) {
    // Red and blue change places: BGRA 10 20 30 FF becomes RGBA 30 20 10 FF.
    image.pixels[at] = colour_bgra[at + 2];
    image.pixels[at + 1] = colour_bgra[at + 1];
    image.pixels[at + 2] = colour_bgra[at];
    if (any_alpha) {
      image.pixels[at + 3] = colour_bgra[at + 3];
    } else {
      const bool black = mask_bgra[at] == 0 && mask_bgra[at + 1] == 0 && mask_bgra[at + 2] == 0;
      image.pixels[at + 3] = black ? 0xFF : 0x00;
    }
  }
  return image;
}

}  // namespace velk::platform
