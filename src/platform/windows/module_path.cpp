/*
 * Asks for the executable's path with a buffer that doubles until the whole path fits.
 */
#include "platform/windows/module_path.h"

#include <windows.h>

namespace velk::platform {

std::optional<std::wstring> module_path() {
  constexpr DWORD MAX_UNITS = 32768;  // the longest path Windows has
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD size = static_cast<DWORD>(path.size());
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), size);
    if (length == 0) {
      return std::nullopt;
    }
    // A truncated path returns size itself, so only a smaller length is complete.
    if (length < size) {
      path.resize(length);
      return path;
    }
    // Doubling from 260 ends at 33280, the first size past the limit.
    if (size >= MAX_UNITS) {
      return std::nullopt;
    }
    path.resize(static_cast<std::size_t>(size) * 2);
  }
}

}  // namespace velk::platform
