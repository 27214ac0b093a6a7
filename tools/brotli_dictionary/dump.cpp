// Build-time tool: writes the static dictionary and the word transforms of RFC 7932 as C++ source
// for our own decoder, taking both from the build machine's libbrotli instead of keeping a copy in
// the repository.
//
//   velk_brotli_dictionary <output .cpp>
//
// The dictionary's bytes come from libbrotlicommon. The transform list is read back through
// libbrotlidec: for each transform, small streams that copy one dictionary word through it are
// decoded, and prefix, operation and suffix are recovered from what comes out.
#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "brotli/dictionary.h"

// libbrotlicommon exports this function, but its header is not installed; this is the layout of the
// structure it returns.
extern "C" {
struct BrotliDictionary {  // NOLINT(readability-identifier-naming): the library's name
  std::uint8_t size_bits_by_length[32];
  std::uint32_t offsets_by_length[32];
  std::size_t data_size;
  const std::uint8_t* data;
};
const BrotliDictionary* BrotliGetDictionary();  // NOLINT(readability-identifier-naming)
}

namespace {

using velk::brotli::DICTIONARY_OFFSETS;
using velk::brotli::DICTIONARY_SIZE;
using velk::brotli::NDBITS;
using velk::brotli::word_op;
using velk::brotli::word_transform;
using bytes = std::vector<std::uint8_t>;

struct failure {
  std::string message;
};

// Bits are packed from the least significant bit of each byte, as the format wants.
class bit_writer {
 public:
  void put(std::uint32_t value, unsigned bits) {
    for (unsigned i = 0; i < bits; ++i) {
      if (used_ % 8 == 0) {
        out_.push_back(0);
      }
      out_.back() = static_cast<std::uint8_t>(out_.back() | (((value >> i) & 1U) << (used_ % 8)));
      ++used_;
    }
  }
  bytes take() { return std::move(out_); }

 private:
  bytes out_;
  std::size_t used_ = 0;
};

// A prefix code with a single symbol, which takes no bits to send.
void one_symbol_code(bit_writer& w, std::uint32_t symbol, unsigned alphabet_bits) {
  w.put(1, 2);  // simple prefix code
  w.put(0, 2);  // one symbol
  w.put(symbol, alphabet_bits);
}

// A stream of one meta-block of `mlen` bytes holding one command: no literals, then a copy of
// `length` bytes from `distance` back, which at position 0 names dictionary word distance - 1.
bytes probe_stream(std::uint32_t length, std::uint32_t distance, std::uint32_t mlen) {
  bit_writer w;
  w.put(0, 1);  // window of 16 bits
  w.put(1, 1);  // last meta-block
  w.put(0, 1);  // not empty
  w.put(0, 2);  // four nibbles of length
  w.put(mlen - 1, 16);
  w.put(0, 1);  // one literal block type
  w.put(0, 1);  // one command block type
  w.put(0, 1);  // one distance block type
  w.put(0, 2);  // no postfix bits
  w.put(0, 4);  // no direct distance codes
  w.put(0, 2);  // literal context mode
  w.put(0, 1);  // one literal prefix code
  w.put(0, 1);  // one distance prefix code
  // Copy length code and its extra bits (copy lengths 4..24 only).
  std::uint32_t copy_code = 0;
  std::uint32_t extra_bits = 0;
  std::uint32_t extra = 0;
  if (length <= 9) {
    copy_code = length - 2;
  } else if (length <= 13) {
    copy_code = 8 + (length - 10) / 2;
    extra_bits = 1;
    extra = (length - 10) % 2;
  } else if (length <= 21) {
    copy_code = 10 + (length - 14) / 4;
    extra_bits = 2;
    extra = (length - 14) % 4;
  } else {
    copy_code = 12;
    extra_bits = 3;
    extra = length - 22;
  }
  const std::uint32_t command = copy_code < 8 ? 128 + copy_code : 192 + (copy_code - 8);
  // Distance code 16 + n covers distances offset + 1 .. offset + 2^bits.
  std::uint32_t dcode = 16;
  std::uint32_t dbits = 0;
  std::uint32_t doffset = 0;
  for (;; ++dcode) {
    dbits = 1 + ((dcode - 16) >> 1);
    doffset = ((2U + ((dcode - 16) & 1U)) << dbits) - 4;
    if (distance <= doffset + (1U << dbits)) {
      break;
    }
  }
  one_symbol_code(w, 0, 8);         // literals (none used)
  one_symbol_code(w, command, 10);  // insert-and-copy
  one_symbol_code(w, dcode, 6);     // distances
  w.put(extra, extra_bits);
  w.put(distance - doffset - 1, dbits);
  return w.take();
}

std::optional<bytes> libbrotli_decode(const bytes& stream, std::size_t size) {
  bytes out(size);
  std::size_t out_size = size;
  if (BrotliDecoderDecompress(stream.size(), stream.data(), &out_size, out.data()) !=
          BROTLI_DECODER_RESULT_SUCCESS ||
      out_size != size) {
    return std::nullopt;
  }
  return out;
}

// What libbrotli makes of dictionary word `index` of `length` through transform `t`.
bytes transformed(std::uint32_t length, std::uint32_t index, std::uint32_t t) {
  const std::uint32_t word_id = index + (t << NDBITS[length]);
  for (std::uint32_t mlen = 1; mlen <= velk::brotli::MAX_TRANSFORMED_LENGTH + 1; ++mlen) {
    // The declared length must match the output exactly; the first that decodes is the one.
    if (auto out = libbrotli_decode(probe_stream(length, word_id + 1, mlen), mlen)) {
      return *out;
    }
  }
  throw failure{"libbrotli does not decode transform " + std::to_string(t)};
}

bytes word(const std::uint8_t* dict, std::uint32_t length, std::uint32_t index) {
  const std::uint8_t* w = dict + DICTIONARY_OFFSETS[length] + std::size_t{index} * length;
  return {w, w + length};
}

bytes apply(const bytes& w, word_op op, std::uint8_t count) {
  std::array<std::uint8_t, velk::brotli::MAX_TRANSFORMED_LENGTH> out{};
  const std::size_t n = velk::brotli::transform_word(w, {"", op, count, ""}, out);
  return {out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n)};
}

bool contains_at(const bytes& haystack, std::size_t at, const bytes& needle) {
  return at + needle.size() <= haystack.size() &&
         std::equal(needle.begin(), needle.end(),
                    haystack.begin() + static_cast<std::ptrdiff_t>(at));
}

// The one (prefix, operation, suffix) that explains both outputs.
word_transform recover(const bytes& w1, const bytes& out1, const bytes& w2, const bytes& out2,
                       std::vector<std::string>& affixes, std::uint32_t t) {
  struct candidate {
    word_op op;
    std::uint8_t count;
  };
  std::vector<candidate> ops{
      {word_op::identity, 0}, {word_op::uppercase_first, 0}, {word_op::uppercase_all, 0}};
  for (std::uint8_t k = 1; k <= 9; ++k) {
    ops.push_back({word_op::omit_first, k});
    ops.push_back({word_op::omit_last, k});
  }
  std::optional<word_transform> found;
  for (const candidate& c : ops) {
    const bytes m1 = apply(w1, c.op, c.count);
    const bytes m2 = apply(w2, c.op, c.count);
    for (std::size_t p = 0; p + m1.size() <= out1.size(); ++p) {
      if (!contains_at(out1, p, m1)) {
        continue;
      }
      const bytes prefix(out1.begin(), out1.begin() + static_cast<std::ptrdiff_t>(p));
      const bytes suffix(out1.begin() + static_cast<std::ptrdiff_t>(p + m1.size()), out1.end());
      bytes expect2 = prefix;
      expect2.insert(expect2.end(), m2.begin(), m2.end());
      expect2.insert(expect2.end(), suffix.begin(), suffix.end());
      if (expect2 != out2) {
        continue;
      }
      if (found) {
        throw failure{"transform " + std::to_string(t) + " is ambiguous"};
      }
      if (prefix.size() > velk::brotli::MAX_AFFIX_LENGTH ||
          suffix.size() > velk::brotli::MAX_AFFIX_LENGTH) {
        throw failure{"transform " + std::to_string(t) +
                      " has a longer prefix or suffix than expected"};
      }
      affixes.emplace_back(prefix.begin(), prefix.end());
      affixes.emplace_back(suffix.begin(), suffix.end());
      found = word_transform{{}, c.op, c.count, {}};
    }
  }
  if (!found) {
    throw failure{"transform " + std::to_string(t) + " is none of the known operations"};
  }
  return *found;
}

bool all_lower_ascii(const bytes& w) {
  return std::all_of(w.begin(), w.end(), [](std::uint8_t c) { return c >= 'a' && c <= 'z'; });
}

std::string cpp_string(const std::string& s) {
  std::string out = "\"";
  for (const char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || u >= 0x7f) {
      char buf[8];
      static_cast<void>(std::snprintf(buf, sizeof buf, "\\%03o", u));
      out += buf;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

const char* op_name(word_op op) {
  switch (op) {
    case word_op::identity:
      return "identity";
    case word_op::omit_first:
      return "omit_first";
    case word_op::omit_last:
      return "omit_last";
    case word_op::uppercase_first:
      return "uppercase_first";
    case word_op::uppercase_all:
      return "uppercase_all";
  }
  return "identity";
}

std::string generate() {
  const BrotliDictionary* dict = BrotliGetDictionary();
  if (dict == nullptr || dict->data == nullptr || dict->data_size != DICTIONARY_SIZE) {
    throw failure{"libbrotlicommon's dictionary is not as expected"};
  }
  for (std::size_t length = 4; length <= 24; ++length) {
    if (dict->size_bits_by_length[length] != NDBITS[length] ||
        dict->offsets_by_length[length] != DICTIONARY_OFFSETS[length]) {
      throw failure{"libbrotlicommon's dictionary layout differs from RFC 7932"};
    }
  }
  // Two words of one length, lower-case letters only and different at every position, so that
  // each operation and each prefix/suffix split shows.
  constexpr std::uint32_t LENGTH = 12;
  const std::uint32_t count = 1U << NDBITS[LENGTH];
  std::optional<std::pair<std::uint32_t, std::uint32_t>> pair;
  for (std::uint32_t a = 0; a < count && !pair; ++a) {
    const bytes w1 = word(dict->data, LENGTH, a);
    for (std::uint32_t b = a + 1; b < count && !pair && all_lower_ascii(w1); ++b) {
      const bytes w2 = word(dict->data, LENGTH, b);
      bool differ = all_lower_ascii(w2);
      for (std::size_t i = 0; i < LENGTH && differ; ++i) {
        differ = w1[i] != w2[i] && w1[i] != w2[LENGTH - 1 - i];
      }
      if (differ) {
        pair = {a, b};
      }
    }
  }
  if (!pair) {
    throw failure{"no pair of probe words in the dictionary"};
  }
  const bytes w1 = word(dict->data, LENGTH, pair->first);
  const bytes w2 = word(dict->data, LENGTH, pair->second);

  std::ostringstream out;
  out << "// Generated by velk_brotli_dictionary from the build machine's libbrotli; do not edit.\n"
         "#include \"brotli/dictionary.h\"\n\n"
         "namespace velk::brotli {\n\n"
         "const word_transform TRANSFORMS[TRANSFORM_COUNT] = {\n";
  for (std::uint32_t t = 0; t < velk::brotli::TRANSFORM_COUNT; ++t) {
    std::vector<std::string> affixes;
    const word_transform tr = recover(w1, transformed(LENGTH, pair->first, t), w2,
                                      transformed(LENGTH, pair->second, t), affixes, t);
    out << "    {" << cpp_string(affixes[0]) << ", word_op::" << op_name(tr.op) << ", "
        << static_cast<unsigned>(tr.count) << ", " << cpp_string(affixes[1]) << "},  // " << t
        << "\n";
  }
  // Past the list there must be nothing: a transform number of 121 is an invalid stream.
  if (libbrotli_decode(probe_stream(LENGTH, pair->first + (121U << NDBITS[LENGTH]) + 1, LENGTH),
                       LENGTH)) {
    throw failure{"libbrotli knows more than 121 transforms"};
  }
  out << "};\n\nconst std::uint8_t DICTIONARY[DICTIONARY_SIZE] = {";
  for (std::size_t i = 0; i < dict->data_size; ++i) {
    out << (i % 24 == 0 ? "\n" : "") << static_cast<unsigned>(dict->data[i]) << ",";
  }
  out << "\n};\n\n}  // namespace velk::brotli\n";
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    static_cast<void>(std::fprintf(stderr, "usage: velk_brotli_dictionary <output.cpp>\n"));
    return 2;
  }
  try {
    const std::string text = generate();
    const std::string tmp = std::string(argv[1]) + ".tmp";
    {
      std::ofstream file(tmp, std::ios::binary | std::ios::trunc);
      file << text;
      file.close();
      if (!file) {
        throw failure{"cannot write " + tmp};
      }
    }
    if (std::rename(tmp.c_str(), argv[1]) != 0) {
      throw failure{std::string("cannot write ") + argv[1]};
    }
  } catch (const failure& f) {
    static_cast<void>(std::fprintf(stderr, "velk_brotli_dictionary: %s\n", f.message.c_str()));
    return 1;
  }
  return 0;
}
