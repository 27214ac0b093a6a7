#include "shell/downloads.h"

#include <cstdint>

#include "base/text.h"

namespace velk::shell {

namespace {

// An extension up to this long (dot included) survives shortening, so that "….tar.gz" or "….png"
// still opens with the right program.
constexpr std::size_t MAX_KEPT_EXTENSION_BYTES = 16;

char32_t decode(std::string_view sequence) {
  const auto lead = static_cast<std::uint8_t>(sequence[0]);
  if (sequence.size() == 1) {
    return lead;
  }
  char32_t value = lead & (0xFFU >> (sequence.size() + 1));
  for (std::size_t k = 1; k < sequence.size(); ++k) {
    value = (value << 6U) | (static_cast<std::uint8_t>(sequence[k]) & 0x3FU);
  }
  return value;
}

// Characters a name must not carry: they are invisible, or make the name read otherwise than it
// is (U+202E turns "gpj.exe" into what looks like "exe.jpg").
bool is_dropped(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xAD || c == 0x061C ||
         (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2060 && c <= 0x2069) || c == 0xFEFF;
}

// The longest prefix of `text` of at most `limit` bytes that ends on a character boundary (the
// text is well-formed UTF-8 here).
std::string_view cut(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) {
    return text;
  }
  std::size_t end = limit;
  while (end > 0 && (static_cast<std::uint8_t>(text[end]) & 0xC0U) == 0x80U) {
    --end;
  }
  return text.substr(0, end);
}

std::string shorten(const std::string& name) {
  if (name.size() <= MAX_DOWNLOAD_NAME_BYTES) {
    return name;
  }
  const auto dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0 && name.size() - dot <= MAX_KEPT_EXTENSION_BYTES) {
    const std::string_view extension = std::string_view(name).substr(dot);
    std::string kept(cut(name, MAX_DOWNLOAD_NAME_BYTES - extension.size()));
    return kept.append(extension);
  }
  return std::string(cut(name, MAX_DOWNLOAD_NAME_BYTES));
}

bool on_origin(std::string_view address, const url::origin& game) {
  const auto parsed = url::parse(address);
  return parsed && url::same_origin(parsed->origin(), game);
}

}  // namespace

bool may_offer_download(const download_facts& facts, const url::origin& game) {
  if (!facts.user_activation || game.opaque || !on_origin(facts.page, game)) {
    return false;
  }
  if (facts.fetch_dest && *facts.fetch_dest != "document") {
    return false;  // a subframe's navigation
  }
  const auto target = url::parse(facts.address);
  if (!target) {
    return false;
  }
  if (target->scheme == "blob") {
    // Only a document of the blob's origin can have made it.
    return url::same_origin(target->origin(), game);
  }
  if (target->scheme == "http" || target->scheme == "https") {
    return facts.referrer && on_origin(*facts.referrer, game);
  }
  return false;
}

std::string safe_download_name(std::string_view suggested) {
  std::string name;
  name.reserve(suggested.size());
  while (!suggested.empty()) {
    const std::size_t length = text::utf8_sequence_length(suggested);
    if (length == 0) {
      name.push_back('_');
      suggested.remove_prefix(1);
      continue;
    }
    const std::string_view sequence = suggested.substr(0, length);
    suggested.remove_prefix(length);
    const char32_t c = decode(sequence);
    if (c == '/' || c == '\\') {
      name.push_back('_');
    } else if (!is_dropped(c)) {
      name.append(sequence);
    }
  }
  const auto first = name.find_first_not_of(". ");
  if (first == std::string::npos) {
    return std::string(FALLBACK_DOWNLOAD_NAME);
  }
  name.erase(0, first);
  name.erase(name.find_last_not_of(' ') + 1);
  return shorten(name);
}

}  // namespace velk::shell
