/*
 * Converts between UTF-8 and UTF-16 with several ways of treating ill-formed input. The
 * conversions to UTF-8 share one loop, which joins surrogate pairs and leaves each lone surrogate
 * to a callback that writes U+FFFD, the three-byte form or the escaped byte. In the other
 * direction, to_utf16 replaces what it cannot decode, while to_escaped_utf16 escapes bad bytes
 * itself and passes to_utf16 one good sequence at a time.
 */
#include "platform/utf16.h"

#include <cstdint>

#include "base/text.h"

namespace velk::platform {
namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;

bool is_high_surrogate(char16_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
bool is_low_surrogate(char16_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

void append_utf8(std::string& out, char32_t code_point) {
  auto byte = [&out](std::uint32_t value) { out.push_back(static_cast<char>(value)); };
  if (code_point < 0x80) {
    byte(code_point);
  } else if (code_point < 0x800) {
    byte(0xC0 | (code_point >> 6));
    byte(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    byte(0xE0 | (code_point >> 12));
    byte(0x80 | ((code_point >> 6) & 0x3F));
    byte(0x80 | (code_point & 0x3F));
  } else {
    byte(0xF0 | (code_point >> 18));
    byte(0x80 | ((code_point >> 12) & 0x3F));
    byte(0x80 | ((code_point >> 6) & 0x3F));
    byte(0x80 | (code_point & 0x3F));
  }
}

void append_utf16(std::u16string& out, char32_t code_point) {
  if (code_point < 0x10000) {
    out.push_back(static_cast<char16_t>(code_point));
  } else {
    // The 20-bit offset splits into two halves of ten bits: U+1F600 has offset 0xF600, which gives
    // 0xD83D and 0xDE00.
    const char32_t offset = code_point - 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (offset >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (offset & 0x3FF)));
  }
}

// The generalized three-byte form of a lone surrogate: ill-formed UTF-8 on its own and next to
// anything else, since 0xED may only be followed by 0x80..0x9F.
void append_surrogate(std::string& out, char16_t unit) {
  // For example, 0xD800 becomes 0xED 0xA0 0x80.
  out.push_back(static_cast<char>(0xE0U | (unit >> 12U)));
  out.push_back(static_cast<char>(0x80U | ((unit >> 6U) & 0x3FU)));
  out.push_back(static_cast<char>(0x80U | (unit & 0x3FU)));
}

// Well-formed UTF-16 as UTF-8; each lone surrogate is handed to `lone`.
template <typename Lone>
std::string to_utf8_with(std::u16string_view text, Lone lone) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (is_high_surrogate(unit) && i + 1 < text.size() && is_low_surrogate(text[i + 1])) {
      // For 0xD83D 0xDE00, high is 0x3D and low is 0x200, so the sum is 0x10000 + 0xF400 + 0x200 =
      // 0x1F600.
      const char32_t high = unit - 0xD800U;
      const char32_t low = text[i + 1] - 0xDC00U;
      append_utf8(out, 0x10000 + (high << 10) + low);
      // Steps over the pair's second unit, which the next round would otherwise take for a lone
      // low surrogate.
      ++i;
    } else if (is_high_surrogate(unit) || is_low_surrogate(unit)) {
      lone(out, unit);
    } else {
      append_utf8(out, unit);
    }
  }
  return out;
}

}  // namespace

std::string to_utf8_keeping_errors(std::u16string_view text) {
  return to_utf8_with(text, append_surrogate);
}

std::u16string to_escaped_utf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t length = text::utf8_sequence_length(text.substr(at));
    if (length == 0) {
      // Takes a single byte and then looks for a sequence again from the next one, so each bad
      // byte gets its own unit: 0xFF becomes 0xDCFF.
      out.push_back(static_cast<char16_t>(0xDC00U + static_cast<unsigned char>(text[at])));
      ++at;
      continue;
    }
    out += to_utf16(text.substr(at, length));
    at += length;
  }
  return out;
}

std::string from_escaped_utf16(std::u16string_view text) {
  return to_utf8_with(text, [](std::string& out, char16_t unit) {
    // The range starts at 0xDC80 because ASCII bytes are never escaped: 0xDC41 keeps its
    // three-byte form instead of turning into a plain 'A'.
    if (unit >= 0xDC80 && unit <= 0xDCFF) {
      out.push_back(static_cast<char>(unit - 0xDC00U));
    } else {
      append_surrogate(out, unit);
    }
  });
}

std::string to_utf8(std::u16string_view text) {
  return to_utf8_with(text,
                      [](std::string& out, char16_t /*unit*/) { append_utf8(out, REPLACEMENT); });
}

// The Encoding Standard's UTF-8 decoder (https://encoding.spec.whatwg.org/#utf-8-decoder): each
// maximal ill-formed subsequence becomes one U+FFFD, as the web engines and ICU do it.
std::u16string to_utf16(std::string_view text) {
  std::u16string out;
  // Enough for the whole result: a sequence never gives more units than it has bytes, and even
  // four bytes give just two.
  out.reserve(text.size());
  while (!text.empty()) {
    const text::utf8_unit unit = text::next_utf8_unit(text);
    if (unit.valid) {
      // The lead byte keeps 7, 5, 4 or 3 bits of the code point; each continuation byte 6.
      const auto lead = static_cast<unsigned char>(text[0]);
      // For 0xC3 0xA9 the mask is 0xFF >> 3 = 0x1F, which leaves 3; the loop then makes (3 << 6) |
      // 0x29 = 0xE9.
      char32_t code_point = unit.length == 1 ? lead : lead & (0xFFU >> (unit.length + 1));
      for (std::size_t k = 1; k < unit.length; ++k) {
        code_point = (code_point << 6) | (static_cast<unsigned char>(text[k]) & 0x3FU);
      }
      append_utf16(out, code_point);
    } else {
      out.push_back(static_cast<char16_t>(REPLACEMENT));
    }
    // Valid or not, the unit is consumed here; its length must be at least 1, or the loop would
    // not end.
    text.remove_prefix(unit.length);
  }
  return out;
}

bool is_well_formed(std::u16string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (is_high_surrogate(text[i])) {
      // A high surrogate at the very end has no partner, so the bounds test comes before the look
      // at the next unit.
      if (i + 1 >= text.size() || !is_low_surrogate(text[i + 1])) {
        return false;
      }
      ++i;
    } else if (is_low_surrogate(text[i])) {
      return false;
    }
  }
  return true;
}

}  // namespace velk::platform
