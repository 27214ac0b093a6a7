// The packed table as the generated source lays it out (written by tools/packer at build time).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "assets/assets.h"

namespace velk::assets::detail {

struct page_hashes {
  std::string_view key;
  std::span<const std::string_view> hashes;
};

inline constexpr std::uint16_t NO_ENTRY = 0xFFFF;

struct table {
  std::span<const entry> entries;
  // Perfect-hash index: slot key_hash(key, seed) & (slots.size() - 1) holds the entry's index or
  // NO_ENTRY. slots.size() is a power of two.
  std::span<const std::uint16_t> slots;
  std::uint64_t seed;
  std::size_t max_key_size;
  std::span<const std::string_view> shared_hashes;
  std::span<const page_hashes> pages;
};

extern const table TABLE;

}  // namespace velk::assets::detail
