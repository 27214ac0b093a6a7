// Code point classes and percent-encoding shared by the URL parser and the host parser. Everything
// works on UTF-8 bytes: every class the Standard tests for is ASCII, and percent-encoding a code
// point byte by byte is exactly "UTF-8 percent-encode".
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/text.h"

namespace velk::url::detail {

// https://url.spec.whatwg.org/#percent-encoded-bytes
enum class encode_set : std::uint8_t {
  c0_control,     // https://url.spec.whatwg.org/#c0-control-percent-encode-set
  fragment,       // https://url.spec.whatwg.org/#fragment-percent-encode-set
  query,          // https://url.spec.whatwg.org/#query-percent-encode-set
  special_query,  // https://url.spec.whatwg.org/#special-query-percent-encode-set
  path,           // https://url.spec.whatwg.org/#path-percent-encode-set
  userinfo,       // https://url.spec.whatwg.org/#userinfo-percent-encode-set
  component,      // https://url.spec.whatwg.org/#component-percent-encode-set
  form,  // https://url.spec.whatwg.org/#application-x-www-form-urlencoded-percent-encode-set
};

namespace tables {

constexpr std::uint8_t bit(encode_set s) {
  return static_cast<std::uint8_t>(1U << static_cast<unsigned>(s));
}

constexpr bool in_set(encode_set s, unsigned c) {
  // Bytes >= 0x80 are parts of non-ASCII code points, which every set contains.
  if (c < 0x20 || c > 0x7E) {
    return true;
  }
  auto any = [c](std::string_view chars) {
    return chars.find(static_cast<char>(c)) != std::string_view::npos;
  };
  switch (s) {
    case encode_set::c0_control:
      return false;
    case encode_set::fragment:
      return any(" \"<>`");
    case encode_set::query:
      return any(" \"#<>");
    case encode_set::special_query:
      return any(" \"#<>'");
    case encode_set::path:
      return any(" \"#<>?^`{}");
    case encode_set::userinfo:
      return any(" \"#<>?^`{}/:;=@[\\]|");
    case encode_set::component:
      return any(" \"#<>?^`{}/:;=@[\\]|$%&+,");
    case encode_set::form:
      return any(" \"#<>?^`{}/:;=@[\\]|$%&+,!'()~");
  }
  return true;
}

constexpr std::array<std::uint8_t, 256> make_encode_table() {
  std::array<std::uint8_t, 256> t{};
  for (unsigned c = 0; c < 256; ++c) {
    std::uint8_t v = 0;
    for (unsigned s = 0; s <= static_cast<unsigned>(encode_set::form); ++s) {
      if (in_set(static_cast<encode_set>(s), c)) {
        v = static_cast<std::uint8_t>(v | bit(static_cast<encode_set>(s)));
      }
    }
    t[c] = v;
  }
  return t;
}

}  // namespace tables

inline constexpr std::array<std::uint8_t, 256> ENCODE_TABLE = tables::make_encode_table();

inline bool needs_encoding(unsigned char c, encode_set s) {
  return (ENCODE_TABLE[c] & tables::bit(s)) != 0;
}

inline void append_encoded_byte(std::string& out, unsigned char c) {
  const char e[3] = {'%', text::HEX_DIGITS_UPPER[c >> 4U], text::HEX_DIGITS_UPPER[c & 0xFU]};
  out.append(e, 3);
}

// https://url.spec.whatwg.org/#string-utf-8-percent-encode (input is valid UTF-8).
inline void append_encoded(std::string& out, std::string_view in, encode_set s) {
  std::size_t run = 0;  // start of the bytes not yet copied
  for (std::size_t i = 0; i < in.size(); ++i) {
    const auto c = static_cast<unsigned char>(in[i]);
    if (needs_encoding(c, s)) {
      out.append(in.data() + run, i - run);
      append_encoded_byte(out, c);
      run = i + 1;
    }
  }
  out.append(in.data() + run, in.size() - run);
}

constexpr bool is_ascii_digit(int c) {
  return c >= '0' && c <= '9';
}
constexpr bool is_ascii_alpha(int c) {
  return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
}
constexpr bool is_ascii_alphanumeric(int c) {
  return is_ascii_digit(c) || is_ascii_alpha(c);
}
using text::ascii_lower;
}  // namespace velk::url::detail
