// The application context: the compiled-in manifest that start-up builds once, on the context
// thread, and hands to the window shell.
#pragma once

#include <optional>

#include "base/result.h"
#include "shell/context.h"

namespace velk::app {

// Fills the whole context in one go: package information, identifier and default window icon.
[[nodiscard]] result<shell::context> make_context();

// The window icon made from the packed artwork (Linux); nothing when it cannot be decoded.
[[nodiscard]] std::optional<shell::rgba_image> packed_window_icon();

}  // namespace velk::app
