// UTS #46 ToASCII through the system's IDN conversion (IdnToAscii), as the web engine on Windows
// does it. Labels are converted one at a time so that empty labels, which IdnToAscii rejects but
// the URL Standard allows (VerifyDnsLength=false), pass, and plain ASCII labels never leave here.
#include <windows.h>
#include <winnls.h>

#include "url/chars.h"
#include "url/idna.h"
#include "url/url.h"

namespace velk::url::detail {

namespace {

// U+002E and the three dots that UTS #46 maps to it: U+3002, U+FF0E, U+FF61.
std::size_t dot_length(std::string_view s, std::size_t i) {
  if (s[i] == '.') {
    return 1;
  }
  const std::string_view rest = s.substr(i);
  for (const std::string_view dot : {"\xE3\x80\x82", "\xEF\xBC\x8E", "\xEF\xBD\xA1"}) {
    if (rest.substr(0, dot.size()) == dot) {
      return dot.size();
    }
  }
  return 0;
}

bool convert_label(std::string_view label, std::string& out) {
  bool ascii = true;
  for (const char ch : label) {
    ascii = ascii && static_cast<unsigned char>(ch) < 0x80;
  }
  const bool punycode = label.size() >= 4 && (label[0] | 0x20) == 'x' && (label[1] | 0x20) == 'n' &&
                        label[2] == '-' && label[3] == '-';
  if (ascii && !punycode) {
    for (const char ch : label) {
      out.push_back(ascii_lower(ch));
    }
    return true;
  }
  const int wide_size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, label.data(),
                                            static_cast<int>(label.size()), nullptr, 0);
  if (wide_size <= 0) {
    return false;
  }
  std::wstring wide(static_cast<std::size_t>(wide_size), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, label.data(), static_cast<int>(label.size()),
                      wide.data(), wide_size);
  const int length = IdnToAscii(0, wide.data(), wide_size, nullptr, 0);
  if (length <= 0) {
    return false;
  }
  std::wstring result(static_cast<std::size_t>(length), L'\0');
  if (IdnToAscii(0, wide.data(), wide_size, result.data(), length) != length) {
    return false;
  }
  for (int i = 0; i < length; ++i) {
    if (result[static_cast<std::size_t>(i)] >= 0x80) {
      return false;
    }
    out.push_back(ascii_lower(static_cast<char>(result[static_cast<std::size_t>(i)])));
  }
  return true;
}

}  // namespace

std::optional<std::string> uts46_to_ascii(std::string_view domain) {
  if (domain.size() > 0xFFFF) {
    return std::nullopt;
  }
  std::string out;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= domain.size();) {
    const std::size_t dot = i < domain.size() ? dot_length(domain, i) : 1;
    if (dot == 0) {
      ++i;
      continue;
    }
    if (!convert_label(domain.substr(start, i - start), out)) {
      return std::nullopt;
    }
    if (i < domain.size()) {
      out.push_back('.');
    }
    i += dot;
    start = i;
  }
  return out;
}

}  // namespace velk::url::detail

namespace velk::url {

// IdnToAscii is part of Windows itself.
result<void> idna_ready() {
  return {};
}

}  // namespace velk::url
