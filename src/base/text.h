// Small text checks shared by the parts that take text from outside the program.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace velk::text {

// Value of one hexadecimal digit of either case, or -1.
constexpr int hex_value(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

// Length of the well-formed UTF-8 sequence at the start of `text` (shortest forms only, no
// surrogates, nothing past U+10FFFF), or 0 when there is none.
constexpr std::size_t utf8_sequence_length(std::string_view text) {
  if (text.empty()) {
    return 0;
  }
  const auto lead = static_cast<std::uint8_t>(text[0]);
  std::size_t extra = 0;
  std::uint8_t low = 0x80;
  std::uint8_t high = 0xBF;
  if (lead < 0x80) {
    return 1;
  }
  if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2;
    low = lead == 0xE0 ? 0xA0 : 0x80;
    high = lead == 0xED ? 0x9F : 0xBF;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3;
    low = lead == 0xF0 ? 0x90 : 0x80;
    high = lead == 0xF4 ? 0x8F : 0xBF;
  } else {
    return 0;
  }
  if (text.size() <= extra) {
    return 0;
  }
  for (std::size_t k = 1; k <= extra; ++k) {
    const auto next = static_cast<std::uint8_t>(text[k]);
    if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) {
      return 0;
    }
  }
  return extra + 1;
}

// Well-formed UTF-8 as Unicode defines it.
constexpr bool is_utf8(std::string_view text) {
  while (!text.empty()) {
    const std::size_t length = utf8_sequence_length(text);
    if (length == 0) {
      return false;
    }
    text.remove_prefix(length);
  }
  return true;
}

// Constant texts joined at compile time, e.g. JOIN<PRODUCT_NAME, SLASH, VERSION>, so a text made of
// manifest values cannot fall behind them.
template <const std::string_view&... parts>
struct joined {
  static constexpr std::array<char, (parts.size() + ... + 0)> CHARS = [] {
    std::array<char, (parts.size() + ... + 0)> out{};
    std::size_t at = 0;
    for (const std::string_view part : {parts...}) {
      for (const char c : part) {
        out[at++] = c;
      }
    }
    return out;
  }();
  static constexpr std::string_view VALUE{CHARS.data(), CHARS.size()};
};
template <const std::string_view&... parts>
inline constexpr std::string_view JOIN = joined<parts...>::VALUE;

}  // namespace velk::text
