// The hash behind the asset table's perfect-hash index. The packer picks a seed under which every
// key gets a slot of its own; the run-time lookup recomputes it, so both must use these functions.
// It can be fed in pieces, so that "key" + ".html" is looked up without joining the two.
#pragma once

#include <cstdint>
#include <string_view>

namespace velk::assets {

constexpr std::uint64_t key_hash_start(std::uint64_t seed) {
  return 0xcbf29ce484222325ULL ^ (seed * 0x9e3779b97f4a7c15ULL);
}

constexpr std::uint64_t key_hash_add(std::uint64_t h, std::string_view part) {
  for (const char c : part) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ULL;
  }
  return h;
}

// Folds the high bits in: the slot index takes only the low ones.
constexpr std::uint64_t key_hash_finish(std::uint64_t h) {
  return h ^ (h >> 29) ^ (h >> 47);
}

constexpr std::uint64_t key_hash(std::string_view key, std::uint64_t seed) {
  return key_hash_finish(key_hash_add(key_hash_start(seed), key));
}

}  // namespace velk::assets
