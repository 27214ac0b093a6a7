// The running executable's full path, as the loader has it.
#pragma once

#include <optional>
#include <string>

namespace velk::platform {

// Long paths (\\?\ and long-path-aware systems) included; nothing when it cannot be had.
std::optional<std::wstring> module_path();

}  // namespace velk::platform
