// Text primitives shared by the parts that take text from outside the program: ASCII case,
// hexadecimal digits, UTF-8 checking and repair, percent-decoding. One copy each, so every part
// reads bytes alike.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velk::text {

// ASCII lower case of one byte; every other byte as it is.
constexpr char ascii_lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Hexadecimal digits by value, for writing: lower case for keys and addresses, upper case for
// percent-encoding.
inline constexpr std::string_view HEX_DIGITS = "0123456789abcdef";
inline constexpr std::string_view HEX_DIGITS_UPPER = "0123456789ABCDEF";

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

// One unit of UTF-8 as the Encoding Standard's decoder reads it: `length` bytes that are either one
// well-formed code point (shortest form, no surrogate, nothing past U+10FFFF) or, when not `valid`,
// one maximal ill-formed subpart, which a decoder shows as one U+FFFD.
struct utf8_unit {
  std::size_t length = 0;
  bool valid = false;
};

// The unit at the start of `text`; {0, false} when `text` is empty.
constexpr utf8_unit next_utf8_unit(std::string_view text) {
  if (text.empty()) {
    return {};
  }
  const auto lead = static_cast<std::uint8_t>(text[0]);
  std::size_t extra = 0;
  std::uint8_t low = 0x80;
  std::uint8_t high = 0xBF;
  if (lead < 0x80) {
    return {1, true};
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
    return {1, false};
  }
  for (std::size_t k = 1; k <= extra; ++k) {
    // A byte out of range is not part of the subpart: it starts the next unit.
    if (k == text.size()) {
      return {k, false};
    }
    const auto next = static_cast<std::uint8_t>(text[k]);
    if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) {
      return {k, false};
    }
  }
  return {extra + 1, true};
}

// Length of the well-formed UTF-8 sequence at the start of `text`, or 0 when there is none.
constexpr std::size_t utf8_sequence_length(std::string_view text) {
  const utf8_unit unit = next_utf8_unit(text);
  return unit.valid ? unit.length : 0;
}

// Well-formed UTF-8 as Unicode defines it.
constexpr bool is_utf8(std::string_view text) {
  while (!text.empty()) {
    const utf8_unit unit = next_utf8_unit(text);
    if (!unit.valid) {
      return false;
    }
    text.remove_prefix(unit.length);
  }
  return true;
}

// `bytes` with every maximal ill-formed subpart replaced by one U+FFFD, as the Encoding Standard's
// UTF-8 decoder does (so the count of replacements matches what a browser would show).
inline std::string repair_utf8(std::string_view bytes) {
  constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";
  std::string text;
  text.reserve(bytes.size() + 8);
  while (!bytes.empty()) {
    const utf8_unit unit = next_utf8_unit(bytes);
    text.append(unit.valid ? bytes.substr(0, unit.length) : REPLACEMENT);
    bytes.remove_prefix(unit.length);
  }
  return text;
}

// Percent-decoded bytes (https://url.spec.whatwg.org/#percent-decode): "%" and two hexadecimal
// digits become that byte; every other byte, a "%" without two digits too, is kept.
inline std::string percent_decode(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hex_value(text[i + 1]);
      const int low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        bytes.push_back(static_cast<char>((high << 4) | low));
        i += 2;
        continue;
      }
    }
    bytes.push_back(text[i]);
  }
  return bytes;
}

// A JSON string literal, which is also a script's string literal: quotes, backslashes and control
// characters escaped. The text is UTF-8 already, so nothing else needs escaping.
inline std::string json_string(std::string_view text) {
  std::string out("\"");
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(c);
    } else if (byte < 0x20) {
      out.append("\\u00");
      out.push_back(HEX_DIGITS[byte >> 4U]);
      out.push_back(HEX_DIGITS[byte & 0x0FU]);
    } else {
      out.push_back(c);
    }
  }
  out.push_back('"');
  return out;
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
