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

// Arguments keep the fact that they were not valid text, so that nothing later can take a repaired
// copy for a deep link. Well-formed input converts as above; the result is well-formed exactly when
// the input is.
//
// A Windows argument: each lone surrogate becomes its three-byte generalized UTF-8 form (0xED
// 0xA0..0xBF 0x80..0xBF), which no UTF-8 check accepts.
[[nodiscard]] std::string to_utf8_keeping_errors(std::u16string_view text);
// For the hand-over: each byte of an ill-formed UTF-8 sequence (always 0x80..0xFF) becomes the lone
// low surrogate U+DC00 + byte. Low surrogates never pair among themselves, so the result is not
// well-formed, and from_escaped_utf16 gives back the exact bytes.
[[nodiscard]] std::u16string to_escaped_utf16(std::string_view text);
// The inverse of to_escaped_utf16: a lone U+DC80..U+DCFF becomes its byte, any other lone surrogate
// its three-byte generalized form.
[[nodiscard]] std::string from_escaped_utf16(std::u16string_view text);

}  // namespace velk::platform
