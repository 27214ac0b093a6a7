// Building the application context (shell/context.h): the compiled-in manifest that start-up builds
// once, on the context thread, and hands to the window shell.
#pragma once

#include <cstddef>

#include "base/result.h"
#include "shell/context.h"

namespace velk::app {

// The stack of the thread that builds the context.
inline constexpr std::size_t CONTEXT_STACK_BYTES = std::size_t{8} * 1024 * 1024;

// Fills the whole context in one go: package information, identifier and default window icon.
[[nodiscard]] result<shell::context> make_context();

}  // namespace velk::app
