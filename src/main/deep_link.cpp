#include "main/deep_link.h"

#include <cstddef>
#include <cstdint>

#include "velk/manifest_config.h"

namespace velk::deep_link {
namespace {

// Well-formed UTF-8 as Unicode defines it: shortest forms only, no surrogates, nothing past
// U+10FFFF.
bool is_utf8(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    const auto lead = static_cast<std::uint8_t>(text[at]);
    std::size_t extra = 0;
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    if (lead < 0x80) {
      ++at;
      continue;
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
      return false;
    }
    if (text.size() - at <= extra) {
      return false;
    }
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto next = static_cast<std::uint8_t>(text[at + k]);
      if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) {
        return false;
      }
    }
    at += extra + 1;
  }
  return true;
}

}  // namespace

std::optional<std::string> find(std::span<const std::string> args) {
  for (const std::string& arg : args) {
    if (arg.starts_with(PREFIX) && is_utf8(arg)) {
      return arg;
    }
  }
  return std::nullopt;
}

std::optional<url::url> target(std::string_view link) {
  if (!link.starts_with(AUTH_PREFIX)) {
    return std::nullopt;
  }
  const std::size_t mark = link.find('?');
  const std::string_view query =
      mark == std::string_view::npos ? std::string_view{} : link.substr(mark + 1);
  // The query is handed on as it came: the parser encodes what a query may not hold raw and leaves
  // existing escapes alone; a "#" in it starts the fragment.
  std::string text(config::SERVER);
  text += "/?";
  text += query;
  auto parsed = url::parse(text);
  if (!parsed) {
    return std::nullopt;
  }
  return std::move(parsed).value();
}

}  // namespace velk::deep_link
