/*
 * Turns the host part of a URL into its serialised form, or an error when it is malformed. Control
 * starts in parse_host: a host in brackets is read into eight 16-bit pieces and written back in
 * short form, an opaque host only has its control and non-ASCII bytes percent-encoded, and the
 * rest are treated as domains. A domain is percent-decoded, brought to ASCII and checked for
 * forbidden characters, and only then tested for a number at its end, which sends it to the IPv4
 * parser. That order matters, because decoding and mapping can produce digits and dots that the
 * raw input does not show. The functions share no mutable state.
 */
#include "url/host.h"

#include <array>
#include <cstdint>
#include <optional>

#include "base/text.h"
#include "url/chars.h"
#include "url/idna.h"

namespace velk::url::detail {

namespace {

constexpr std::uint64_t IPV4_NUMBER_CAP = std::uint64_t{1}
                                          << 40;  // anything above 2^32 fails anyway

// https://url.spec.whatwg.org/#forbidden-host-code-point
constexpr bool is_forbidden_host(unsigned char c) {
  switch (c) {
    case 0x00:
    case 0x09:
    case 0x0A:
    case 0x0D:
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}

// https://url.spec.whatwg.org/#forbidden-domain-code-point
constexpr bool is_forbidden_domain(unsigned char c) {
  // A percent sign that survives decoding is refused, so nothing is decoded twice: "%2541" becomes
  // "%41" and fails here.
  return is_forbidden_host(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

// https://url.spec.whatwg.org/#ipv4-number-parser
std::optional<std::uint64_t> parse_ipv4_number(std::string_view s) {
  if (s.empty()) {
    return std::nullopt;
  }
  unsigned radix = 10;
  // A prefix with no digits after it is zero, so "0x" gives 0, while a lone "0" stays decimal.
  // "0x7f" gives 127 and "010" gives 8, but "09" fails because 9 is no octal digit.
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    s.remove_prefix(2);
    radix = 16;
  } else if (s.size() >= 2 && s[0] == '0') {
    s.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  for (const char ch : s) {
    unsigned digit = 0;
    if (radix == 16 && text::hex_value(ch) >= 0) {
      digit = static_cast<unsigned>(text::hex_value(ch));
    } else if (radix != 16 && is_ascii_digit(ch) && static_cast<unsigned>(ch - '0') < radix) {
      digit = static_cast<unsigned>(ch - '0');
    } else {
      return std::nullopt;
    }
    // With the value held to 2^40, the largest step is 2^40 * 16 + 15, which 64 bits hold easily,
    // so a long run of digits cannot wrap round to a small number.
    value = value * radix + digit;
    if (value > IPV4_NUMBER_CAP) {
      value = IPV4_NUMBER_CAP;  // saturate; the rest is still checked for digits
    }
  }
  return value;
}

// https://url.spec.whatwg.org/#ends-in-a-number-checker
bool ends_in_a_number(std::string_view s) {
  if (!s.empty() && s.back() == '.') {
    s.remove_suffix(1);
  }
  const std::size_t dot = s.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? s : s.substr(dot + 1);
  // Decimal digits alone are enough, even where they do not parse: "1.09" goes to the IPv4 parser
  // and fails there instead of passing as a domain. The call at the end adds hexadecimal labels
  // such as "0x1f".
  if (!last.empty()) {
    bool digits = true;
    for (const char ch : last) {
      digits = digits && is_ascii_digit(ch);
    }
    if (digits) {
      return true;
    }
  }
  return parse_ipv4_number(last).has_value();
}

// https://url.spec.whatwg.org/#concept-ipv4-parser, serialised
// (https://url.spec.whatwg.org/#concept-ipv4-serializer).
result<std::string> parse_ipv4(std::string_view s) {
  if (!s.empty() && s.back() == '.' && s.size() > 1) {
    s.remove_suffix(1);
  }
  std::array<std::uint64_t, 4> numbers{};
  std::size_t count = 0;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = s.find('.', start);
    const std::string_view part =
        s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // Tested before the store, so a fifth part fails instead of writing past the array.
    if (count == 4) {
      return error{"invalid IPv4 address"};
    }
    const auto n = parse_ipv4_number(part);
    if (!n) {
      return error{"invalid IPv4 address"};
    }
    numbers[count++] = *n;
    if (dot == std::string_view::npos) {
      break;
    }
    start = dot + 1;
  }
  for (std::size_t i = 0; i + 1 < count; ++i) {
    if (numbers[i] > 255) {
      return error{"invalid IPv4 address"};
    }
  }
  // The last part fills all the bytes the others leave, 5 - count of them. "127.1" has two parts,
  // so the last must be below 2^24, and the sum 127 * 2^24 + 1 is written as 127.0.0.1.
  if (numbers[count - 1] >= (std::uint64_t{1} << (8 * (5 - count)))) {
    return error{"invalid IPv4 address"};
  }
  std::uint64_t ipv4 = numbers[count - 1];
  for (std::size_t i = 0; i + 1 < count; ++i) {
    ipv4 += numbers[i] << (8 * (3 - i));
  }
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((ipv4 >> static_cast<unsigned>(shift)) & 0xFFU);
    if (shift != 0) {
      out.push_back('.');
    }
  }
  return out;
}

// https://url.spec.whatwg.org/#concept-ipv6-parser; the Standard's pointer is the index p.
std::optional<std::array<std::uint16_t, 8>> parse_ipv6(std::string_view in) {
  std::array<std::uint16_t, 8> address{};
  std::size_t piece = 0;
  std::optional<std::size_t> compress;
  std::size_t p = 0;
  // An index past the end reads as -1, so the lookaheads below need no bounds test.
  const auto at = [&in](std::size_t i) { return i < in.size() ? static_cast<int>(in[i]) : -1; };
  if (at(p) == ':') {
    if (at(p + 1) != ':') {
      return std::nullopt;
    }
    p += 2;
    // The gap takes up one zero piece at once, and compress is the index just after it, where the
    // pieces to be moved to the end begin.
    compress = ++piece;
  }
  while (at(p) != -1) {
    if (piece == 8) {
      return std::nullopt;
    }
    if (at(p) == ':') {
      if (compress) {
        return std::nullopt;
      }
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    while (length < 4 && p < in.size() && text::hex_value(in[p]) >= 0) {
      value = value * 16 + static_cast<unsigned>(text::hex_value(in[p]));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      if (length == 0) {
        return std::nullopt;
      }
      // The digits were read as hexadecimal; they are given back to be read again as decimal. The
      // IPv4 tail needs two pieces, so at most six may come before it.
      p -= length;
      if (piece > 6) {
        return std::nullopt;
      }
      int numbers_seen = 0;
      while (at(p) != -1) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) {
            ++p;
          } else {
            return std::nullopt;
          }
        }
        if (!is_ascii_digit(at(p))) {
          return std::nullopt;
        }
        while (is_ascii_digit(at(p))) {
          const int number = at(p) - '0';
          if (ipv4_piece == -1) {
            ipv4_piece = number;
          } else if (ipv4_piece == 0) {
            return std::nullopt;
          } else {
            ipv4_piece = ipv4_piece * 10 + number;
          }
          if (ipv4_piece > 255) {
            return std::nullopt;
          }
          ++p;
        }
        // Two numbers share a piece, the first in the high byte: 192 then 168 gives 0xC0A8.
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) {
          ++piece;
        }
      }
      if (numbers_seen != 4) {
        return std::nullopt;
      }
      break;
    }
    if (at(p) == ':') {
      ++p;
      // A single colon at the end fails; in "1::" the second colon is still there and opens the
      // gap on the next round.
      if (at(p) == -1) {
        return std::nullopt;
      }
    } else if (at(p) != -1) {
      return std::nullopt;
    }
    address[piece] = static_cast<std::uint16_t>(value);
    ++piece;
  }
  if (compress) {
    // The pieces after the gap move to the end, last one first, and zeros take their place.
    // "1::2:3" has compress 2 and piece 4, so two swaps put 3 at index 7 and 2 at index 6.
    std::size_t swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[*compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return std::nullopt;
  }
  return address;
}

// https://url.spec.whatwg.org/#concept-ipv6-serializer, with the brackets of the host serializer.
std::string serialize_ipv6(const std::array<std::uint16_t, 8>& address) {
  // The first longest run of two or more zero pieces is compressed.
  std::size_t compress = 8;
  std::size_t best = 1;
  for (std::size_t i = 0; i < 8;) {
    std::size_t j = i;
    while (j < 8 && address[j] == 0) {
      ++j;
    }
    // Starting from 1 leaves a single zero piece written out, and the strict comparison keeps the
    // first of two equal runs.
    if (j - i > best) {
      best = j - i;
      compress = i;
    }
    i = j == i ? i + 1 : j;
  }
  std::string out = "[";
  for (std::size_t i = 0; i < 8; ++i) {
    if (i == compress) {
      // The piece before the run has already written one colon, so a second is needed only at the
      // start.
      out += i == 0 ? "::" : ":";
      i += best - 1;
      continue;
    }
    const unsigned v = address[i];
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const unsigned d = (v >> static_cast<unsigned>(shift)) & 0xFU;
      // Leading zeros are dropped but the last digit is always written, so a zero piece gives "0".
      if (d != 0 || started || shift == 0) {
        out.push_back(text::HEX_DIGITS[d]);
        started = true;
      }
    }
    if (i != 7) {
      out.push_back(':');
    }
  }
  out.push_back(']');
  return out;
}

// https://url.spec.whatwg.org/#concept-opaque-host-parser
result<std::string> parse_opaque_host(std::string_view in) {
  for (const char ch : in) {
    if (is_forbidden_host(static_cast<unsigned char>(ch))) {
      return error{"invalid host"};
    }
  }
  std::string out;
  // Existing percent escapes and letter case stay as they are, and an empty host is accepted.
  append_encoded(out, in, encode_set::c0_control);
  return out;
}

// https://url.spec.whatwg.org/#concept-domain-to-ascii with beStrict false.
result<std::string> domain_to_ascii(std::string_view domain) {
  bool ascii_only = true;
  for (const char ch : domain) {
    ascii_only = ascii_only && static_cast<unsigned char>(ch) < 0x80;
  }
  std::string ascii;
  if (ascii_only) {
    // An all-ASCII domain is only lowercased: UTS #46 maps ASCII to nothing else with these
    // options, and a "xn--" label that is not valid Punycode is kept as written.
    ascii.resize(domain.size());
    for (std::size_t i = 0; i < domain.size(); ++i) {
      ascii[i] = ascii_lower(domain[i]);
    }
  } else {
    auto mapped = uts46_to_ascii(domain);
    if (!mapped) {
      return error{"invalid host"};
    }
    ascii = std::move(*mapped);
  }
  if (ascii.empty()) {
    return error{"invalid host"};
  }
  // Checked on the final text, since decoding can bring in a delimiter: "a%2Fb" arrives as "a/b"
  // and fails.
  for (const char ch : ascii) {
    if (is_forbidden_domain(static_cast<unsigned char>(ch))) {
      return error{"invalid host"};
    }
  }
  return ascii;
}

}  // namespace

result<std::string> parse_host(std::string_view input, bool is_opaque) {
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']') {
      return error{"invalid IPv6 address"};
    }
    const auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) {
      return error{"invalid IPv6 address"};
    }
    return serialize_ipv6(*address);
  }
  if (is_opaque) {
    return parse_opaque_host(input);
  }
  // "UTF-8 decode without BOM" of the percent-decoded input: invalid sequences become U+FFFD.
  std::string decoded;
  // This may come to view decoded, which therefore has to outlive the block that fills it.
  std::string_view domain = input;
  if (input.find('%') != std::string_view::npos) {
    decoded = text::repair_utf8(text::percent_decode(input));
    domain = decoded;
  }
  auto ascii = domain_to_ascii(domain);
  if (!ascii) {
    return ascii;
  }
  if (ends_in_a_number(*ascii)) {
    return parse_ipv4(*ascii);
  }
  return ascii;
}

}  // namespace velk::url::detail
