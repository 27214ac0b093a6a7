// The default window icon of the application context, made once at start-up: on Windows from the
// executable's own icon resource at the system's large-icon size, on Linux from the packed logo as
// the build decoded it (linux/icon_tool/).
#pragma once

#include <optional>

#include "base/rgba_image.h"

namespace velk::platform {

// Nothing when the icon resource is missing, unreadable or monochrome; no error is reported.
[[nodiscard]] std::optional<velk::rgba_image> default_window_icon();

// Windows: the same at a given size; a side below 1 (no system metric) falls back to 32 pixels.
[[nodiscard]] std::optional<velk::rgba_image> window_icon_at(int width, int height);

}  // namespace velk::platform
