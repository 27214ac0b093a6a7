// The default window icon on Linux: the packed logo decoded and scaled to the size desktops show in
// task switchers. Decoded at build time by velk_icon_pixels, so that no launch decodes a PNG or
// loads an image library.
#pragma once

#include <optional>

#include "base/rgba_image.h"

namespace velk::platform {

// Nothing when the logo is missing or cannot be decoded.
[[nodiscard]] std::optional<velk::rgba_image> decode_packed_icon();

}  // namespace velk::platform
