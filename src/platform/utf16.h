// Text is UTF-8 inside the program and UTF-16 at the Win32 boundary. Both directions are lossless
// for well-formed text; anything that is not (a lone surrogate, a bad UTF-8 sequence) becomes
// U+FFFD, so the result is always well-formed. Pure functions, tested on every platform.
#pragma once

#include <string>
#include <string_view>

namespace velk::platform {

[[nodiscard]] std::string to_utf8(std::u16string_view text);
[[nodiscard]] std::u16string to_utf16(std::string_view text);

// True when the text holds no lone surrogate.
[[nodiscard]] bool is_well_formed(std::u16string_view text);

}  // namespace velk::platform
