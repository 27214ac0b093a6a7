// The default window icon of the application context, made once at start-up from the executable's
// own icon resource at the system's large-icon size. Windows only: other desktops take the icon
// from the installed icon theme.
#pragma once

#include <optional>

#include "shell/context.h"

namespace velk::platform {

// Nothing when the icon resource is missing, unreadable or monochrome; no error is reported.
[[nodiscard]] std::optional<shell::rgba_image> default_window_icon();

// The same at a given size; a side below 1 (no system metric) falls back to 32 pixels.
[[nodiscard]] std::optional<shell::rgba_image> window_icon_at(int width, int height);

}  // namespace velk::platform
