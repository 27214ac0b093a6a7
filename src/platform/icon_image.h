// The default window icon's pixels, from what Win32 gives for an icon (GetIconInfo + GetDIBits):
// the colour image and the AND mask, both read as 32-bit BGRA rows top to bottom. Pure, tested on
// every platform.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "base/rgba_image.h"

namespace velk::platform {

// RGBA rows top to bottom. When every alpha byte of the colour image is 0 (an icon without an alpha
// channel), the mask supplies it: opaque where the mask pixel is black, transparent elsewhere; the
// mask is not read otherwise. Nothing when a size or a buffer length does not fit.
[[nodiscard]] std::optional<velk::rgba_image> icon_to_rgba(
    std::span<const std::uint8_t> colour_bgra, std::span<const std::uint8_t> mask_bgra,
    std::uint32_t width, std::uint32_t height);

}  // namespace velk::platform
