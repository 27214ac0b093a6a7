// The static dictionary and word transforms of RFC 7932 (section 8, appendices A and B).
//
// The dictionary bytes and the transform list are not kept in the repository: a build-time tool
// takes them from the build machine's libbrotli (see tools/brotli_dictionary) and writes
// dictionary.cpp.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace velk::brotli {

inline constexpr std::size_t DICTIONARY_SIZE = 122784;
extern const std::uint8_t DICTIONARY[DICTIONARY_SIZE];

// Words of length 4..24: NDBITS[length] is log2 of their count.
inline constexpr std::array<std::uint8_t, 25> NDBITS{0, 0, 0, 0, 10, 10, 11, 11, 10, 10, 10, 10, 10,
                                                     9, 9, 8, 7, 7,  8,  7,  7,  6,  6,  5,  5};
inline constexpr std::size_t MIN_WORD_LENGTH = 4;
inline constexpr std::size_t MAX_WORD_LENGTH = 24;

// Where the words of each length start in the dictionary.
inline constexpr std::array<std::uint32_t, 26> DICTIONARY_OFFSETS = [] {
  std::array<std::uint32_t, 26> offsets{};
  for (std::size_t length = MIN_WORD_LENGTH; length <= MAX_WORD_LENGTH; ++length) {
    offsets[length + 1] = offsets[length] + static_cast<std::uint32_t>(length << NDBITS[length]);
  }
  return offsets;
}();
static_assert(DICTIONARY_OFFSETS[MAX_WORD_LENGTH + 1] == DICTIONARY_SIZE);

enum class word_op : std::uint8_t {
  identity,
  omit_first,
  omit_last,
  uppercase_first,
  uppercase_all
};

struct word_transform {
  std::string_view prefix;
  word_op op;
  std::uint8_t count;  // bytes omitted by omit_first and omit_last
  std::string_view suffix;
};

inline constexpr std::size_t TRANSFORM_COUNT = 121;
extern const word_transform TRANSFORMS[TRANSFORM_COUNT];

// Longest prefix or suffix the build tool accepts, so a transformed word always fits this buffer.
inline constexpr std::size_t MAX_AFFIX_LENGTH = 16;
inline constexpr std::size_t MAX_TRANSFORMED_LENGTH = 2 * MAX_AFFIX_LENGTH + MAX_WORD_LENGTH;

// The upper-casing of RFC 7932 section 8: flips ASCII letters to upper case and changes the
// following byte of a multi-byte UTF-8 sequence in a fixed way. Returns how many bytes it stepped.
constexpr std::size_t ferment(std::span<std::uint8_t> word, std::size_t pos) {
  if (word[pos] < 192) {
    if (word[pos] >= 97 && word[pos] <= 122) {
      word[pos] ^= 32;
    }
    return 1;
  }
  if (word[pos] < 224) {
    if (pos + 1 < word.size()) {
      word[pos + 1] ^= 32;
    }
    return 2;
  }
  if (pos + 2 < word.size()) {
    word[pos + 2] ^= 5;
  }
  return 3;
}

// prefix + op(word) + suffix, written to `out`; returns the length.
constexpr std::size_t transform_word(std::span<const std::uint8_t> word, const word_transform& t,
                                     std::array<std::uint8_t, MAX_TRANSFORMED_LENGTH>& out) {
  std::size_t n = 0;
  for (const char c : t.prefix) {
    out[n++] = static_cast<std::uint8_t>(c);
  }
  std::size_t first = 0;
  std::size_t last = word.size();
  if (t.op == word_op::omit_first) {
    first = t.count < word.size() ? t.count : word.size();
  } else if (t.op == word_op::omit_last) {
    last = t.count < word.size() ? word.size() - t.count : 0;
  }
  const std::size_t start = n;
  for (std::size_t i = first; i < last; ++i) {
    out[n++] = word[i];
  }
  const std::span<std::uint8_t> body(out.data() + start, n - start);
  if (t.op == word_op::uppercase_first && !body.empty()) {
    ferment(body, 0);
  } else if (t.op == word_op::uppercase_all) {
    for (std::size_t pos = 0; pos < body.size();) {
      pos += ferment(body, pos);
    }
  }
  for (const char c : t.suffix) {
    out[n++] = static_cast<std::uint8_t>(c);
  }
  return n;
}

}  // namespace velk::brotli
