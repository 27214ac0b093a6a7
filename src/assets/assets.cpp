#include "assets/assets.h"

#include <array>
#include <initializer_list>
#include <string>

#include "assets/key_hash.h"
#include "assets/table.h"
#include "base/text.h"
#include "brotli/brotli.h"

namespace velk::assets {

namespace {

using detail::TABLE;

// Requests are resolved in a fixed buffer on the stack, so serving allocates only the answer's
// body. The packer refuses keys that would not fit.
constexpr std::size_t MAX_KEY_BYTES = 1024;

// A key made of a path and a suffix, matched without joining them.
const entry* find(std::string_view path, std::string_view suffix = {}) {
  const std::size_t size = path.size() + suffix.size();
  if (size > TABLE.max_key_size || TABLE.slots.empty()) {
    return nullptr;
  }
  std::uint64_t h = key_hash_start(TABLE.seed);
  h = key_hash_add(h, path);
  h = key_hash_add(h, suffix);
  const std::uint16_t index = TABLE.slots[key_hash_finish(h) & (TABLE.slots.size() - 1)];
  if (index == detail::NO_ENTRY) {
    return nullptr;
  }
  const entry& e = TABLE.entries[index];
  if (e.key.size() != size || e.key.substr(0, path.size()) != path ||
      e.key.substr(path.size()) != suffix) {
    return nullptr;
  }
  return &e;
}

std::optional<std::vector<std::uint8_t>> decode(const entry& e) {
  auto decoded = brotli::decode(e.stored, {.expected_size = e.size});
  if (!decoded) {
    return std::nullopt;
  }
  return std::move(decoded).value();
}

bool extension_is(std::string_view key, std::string_view ext) {
  const std::size_t dot = key.rfind('.');
  const std::size_t slash = key.rfind('/');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
    return false;
  }
  const std::string_view have = key.substr(dot + 1);
  if (have.size() != ext.size()) {
    return false;
  }
  for (std::size_t i = 0; i < ext.size(); ++i) {
    if (text::ascii_lower(have[i]) != ext[i]) {
      return false;
    }
  }
  return true;
}

struct type_by_extension {
  std::string_view extension;
  std::string_view type;
};

// Text formats carry no signature, so their extension decides.
constexpr std::array<type_by_extension, 12> TEXT_TYPES{{
    {"html", "text/html"},
    {"htm", "text/html"},
    {"js", "text/javascript"},
    {"mjs", "text/javascript"},
    {"css", "text/css"},
    {"json", "application/json"},
    {"map", "application/json"},
    {"webmanifest", "application/manifest+json"},
    {"svg", "image/svg+xml"},
    {"txt", "text/plain"},
    {"xml", "application/xml"},
    {"wasm", "application/wasm"},
}};

bool starts_with(std::span<const std::uint8_t> data, std::size_t at, std::string_view magic) {
  if (data.size() < at + magic.size()) {
    return false;
  }
  for (std::size_t i = 0; i < magic.size(); ++i) {
    if (data[at + i] != static_cast<std::uint8_t>(magic[i])) {
      return false;
    }
  }
  return true;
}

struct type_by_signature {
  std::size_t offset;
  std::string_view magic;
  std::string_view type;
};

using namespace std::string_view_literals;

constexpr std::array<type_by_signature, 13> SIGNATURES{{
    {0, "\x89PNG\r\n\x1a\n"sv, "image/png"},
    {0, "\xff\xd8\xff"sv, "image/jpeg"},
    {0, "GIF87a"sv, "image/gif"},
    {0, "GIF89a"sv, "image/gif"},
    {8, "WEBP"sv, "image/webp"},  // after "RIFF" and a size, checked below
    {4, "ftypavif"sv, "image/avif"},
    {0, "\x00\x00\x01\x00"sv, "image/x-icon"},
    {0,
     "\x00"
     "asm"sv,
     "application/wasm"},
    {0, "wOF2"sv, "font/woff2"},
    {0, "wOFF"sv, "font/woff"},
    {0, "OTTO"sv, "font/otf"},
    {0, "\x00\x01\x00\x00"sv, "font/ttf"},
    {0, "%PDF-"sv, "application/pdf"},
}};

std::string_view content_type(std::string_view key, std::span<const std::uint8_t> body) {
  for (const type_by_extension& t : TEXT_TYPES) {
    if (extension_is(key, t.extension)) {
      return t.type;
    }
  }
  for (const type_by_signature& s : SIGNATURES) {
    if (starts_with(body, s.offset, s.magic) && (s.offset != 8 || starts_with(body, 0, "RIFF"))) {
      return s.type;
    }
  }
  return "application/octet-stream";
}

}  // namespace

std::optional<std::vector<std::uint8_t>> lookup(std::string_view key) {
  const entry* e = find(key);
  if (e == nullptr) {
    return std::nullopt;
  }
  return decode(*e);
}

std::vector<std::string_view> hashes_for_page(std::string_view key) {
  std::vector<std::string_view> out;
  const entry* e = find(key);
  if (e == nullptr || !(extension_is(key, "html") || extension_is(key, "htm"))) {
    return out;
  }
  out.assign(TABLE.shared_hashes.begin(), TABLE.shared_hashes.end());
  for (const detail::page_hashes& page : TABLE.pages) {
    if (page.key == key) {
      out.insert(out.end(), page.hashes.begin(), page.hashes.end());
    }
  }
  return out;
}

response serve(std::string_view target) {
  // The query and the fragment play no part.
  const std::string_view raw = target.substr(0, target.find_first_of("?#"));

  // Percent-decoded path. Whatever the bytes turn out to be (dot segments, "/", NUL, invalid
  // UTF-8), they are only ever compared with the keys of packed files. A path too long for any key
  // matches none and gets the fallback.
  std::string key = raw.starts_with('/') ? "" : "/";
  key += text::percent_decode(raw);
  const bool too_long = key.size() > MAX_KEY_BYTES;
  if (key == "/") {
    key = "/index.html";
  }

  const entry* found = nullptr;
  if (!too_long) {
    for (const std::string_view suffix : {""sv, ".html"sv, "/index.html"sv}) {
      found = find(key, suffix);
      if (found != nullptr) {
        break;
      }
    }
  }
  if (found == nullptr) {
    found = find("/index.html");
  }

  response r;
  if (found == nullptr) {
    // Only a table without a start page gets here; the packer refuses to build one.
    r.status = 404;
    r.content_type = "text/plain";
    return r;
  }
  r.key = found->key;
  auto body = decode(*found);
  if (!body) {
    // A stored stream that does not decode: the build's tests make sure this never ships.
    r.status = 500;
    r.content_type = "text/plain";
    return r;
  }
  r.body = std::move(*body);
  r.content_type = content_type(found->key, r.body);
  return r;
}

std::span<const entry> entries() {
  return TABLE.entries;
}

}  // namespace velk::assets
