// UTF-16 text at the Win32 boundary: wchar_t is 16 bits wide there, so std::u16string and the W
// functions' strings are the same units.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "platform/utf16.h"

namespace velk::platform {

static_assert(sizeof(wchar_t) == sizeof(char16_t));

inline std::wstring to_wide(std::string_view text) {
  const std::u16string units = to_utf16(text);
  return {units.begin(), units.end()};
}

inline std::string from_wide(std::wstring_view text) {
  return to_utf8(std::u16string(text.begin(), text.end()));
}

}  // namespace velk::platform
