// Our own decoder of the Brotli format, written from RFC 7932. The whole output stays in memory, so
// the sliding window is the output buffer itself: a backward distance is checked against the window
// size and the bytes produced so far, and then read straight from the output.
#include <algorithm>
#include <array>
#include <cstring>

#include "brotli/brotli.h"
#include "brotli/dictionary.h"

namespace velk::brotli {

namespace {

// Reads the stream's bits from the least significant bit of each byte (RFC 7932 section 2). Reads
// past the end yield zero bits and mark the stream as truncated. It also carries the first error
// found: the decoder checks `error()` before it uses what it read for anything but more reading.
class bit_reader {
 public:
  explicit bit_reader(std::span<const std::uint8_t> data) : data_(data) {}

  std::uint32_t peek(unsigned n) {
    fill(n);
    return static_cast<std::uint32_t>(buf_ & ((std::uint64_t{1} << n) - 1));
  }
  void skip(unsigned n) {
    buf_ >>= n;
    count_ -= n;
    consumed_ += n;
  }
  std::uint32_t read(unsigned n) {
    if (n == 0) {
      return 0;
    }
    const std::uint32_t v = peek(n);
    skip(n);
    return v;
  }
  // 24-bit reads happen for the longest extra-bit fields; split to keep `fill` simple.
  std::uint32_t read_long(unsigned n) {
    if (n <= 16) {
      return read(n);
    }
    const std::uint32_t low = read(16);
    return low | (read(n - 16) << 16);
  }
  [[nodiscard]] bool overrun() const { return consumed_ > data_.size() * 8; }
  // The first problem found in the stream; decoding stops at the next check.
  void fail(const char* message) {
    if (error_ == nullptr) {
      error_ = message;
    }
  }
  [[nodiscard]] const char* error() const {
    if (error_ != nullptr) {
      return error_;
    }
    return overrun() ? "truncated stream" : nullptr;
  }
  // Bits up to the next byte boundary.
  std::uint32_t read_padding() { return read(static_cast<unsigned>((8 - consumed_ % 8) % 8)); }
  [[nodiscard]] std::size_t byte_position() const { return consumed_ / 8; }
  [[nodiscard]] std::size_t remaining_bytes() const {
    return consumed_ >= data_.size() * 8 ? 0 : data_.size() - consumed_ / 8;
  }
  // Moves whole bytes, after read_padding has aligned the reader.
  void copy_bytes(std::uint8_t* out, std::size_t n) {
    const std::size_t at = consumed_ / 8;
    std::memcpy(out, data_.data() + at, n);
    consumed_ += n * 8;
    buf_ = 0;
    count_ = 0;
    next_ = at + n;
  }
  void skip_bytes(std::size_t n) {
    consumed_ += n * 8;
    buf_ = 0;
    count_ = 0;
    next_ = consumed_ / 8;
  }

 private:
  void fill(unsigned n) {
    while (count_ < n) {
      const std::uint64_t byte = next_ < data_.size() ? data_[next_] : 0;
      ++next_;
      buf_ |= byte << count_;
      count_ += 8;
    }
  }

  std::span<const std::uint8_t> data_;
  std::uint64_t buf_ = 0;
  unsigned count_ = 0;        // valid bits in buf_
  std::size_t next_ = 0;      // next byte to load
  std::size_t consumed_ = 0;  // bits taken by the decoder
  const char* error_ = nullptr;
};

constexpr unsigned MAX_CODE_LENGTH = 15;
constexpr unsigned ROOT_BITS = 8;

// A canonical prefix code (RFC 7932 section 3.2) as lookup tables: a root table indexed by the next
// ROOT_BITS bits and, for longer codes, second-level tables. Codes are sent most significant bit
// first, so the tables are indexed by the bit-reversed code.
class prefix_code {
 public:
  // `lengths[s]` is the code length of symbol s (0: unused). The code must be complete, or have
  // a single symbol, which then takes no bits.
  void build(std::span<const std::uint8_t> lengths) {
    std::array<std::uint16_t, MAX_CODE_LENGTH + 1> count{};
    std::size_t used = 0;
    std::uint16_t only = 0;
    for (std::size_t s = 0; s < lengths.size(); ++s) {
      if (lengths[s] != 0) {
        ++count[lengths[s]];
        ++used;
        only = static_cast<std::uint16_t>(s);
      }
    }
    table_.clear();
    if (used == 1) {
      single_ = true;
      symbol_ = only;
      return;
    }
    single_ = false;
    unsigned max_length = 0;
    for (unsigned l = 1; l <= MAX_CODE_LENGTH; ++l) {
      if (count[l] != 0) {
        max_length = l;
      }
    }
    root_ = std::min(ROOT_BITS, max_length);
    std::array<std::uint32_t, MAX_CODE_LENGTH + 2> next{};
    std::uint32_t code = 0;
    for (unsigned l = 1; l <= MAX_CODE_LENGTH; ++l) {
      code = (code + count[l - 1]) << 1;
      next[l] = code;
    }
    // Size of the second-level table under each root entry.
    std::array<std::uint8_t, 1U << ROOT_BITS> sub_bits{};
    std::vector<std::uint32_t> codes(lengths.size());
    for (std::size_t s = 0; s < lengths.size(); ++s) {
      const unsigned l = lengths[s];
      if (l == 0) {
        continue;
      }
      codes[s] = reverse(next[l]++, l);
      if (l > root_) {
        const std::uint32_t low = codes[s] & ((1U << root_) - 1);
        sub_bits[low] = static_cast<std::uint8_t>(std::max<unsigned>(sub_bits[low], l - root_));
      }
    }
    table_.assign(std::size_t{1} << root_, entry{0, 0, 0});
    for (std::uint32_t low = 0; low < (1U << root_); ++low) {
      if (sub_bits[low] != 0) {
        table_[low] = entry{static_cast<std::uint16_t>(table_.size()),
                            static_cast<std::uint8_t>(root_), sub_bits[low]};
        table_.resize(table_.size() + (std::size_t{1} << sub_bits[low]), entry{0, 0, 0});
      }
    }
    for (std::size_t s = 0; s < lengths.size(); ++s) {
      const unsigned l = lengths[s];
      if (l == 0) {
        continue;
      }
      const auto symbol = static_cast<std::uint16_t>(s);
      if (l <= root_) {
        for (std::uint32_t i = codes[s]; i < (1U << root_); i += 1U << l) {
          table_[i] = entry{symbol, static_cast<std::uint8_t>(l), 0};
        }
      } else {
        const entry& link = table_[codes[s] & ((1U << root_) - 1)];
        const unsigned rest = l - root_;
        for (std::uint32_t i = codes[s] >> root_; i < (1U << link.sub_bits); i += 1U << rest) {
          table_[link.value + i] = entry{symbol, static_cast<std::uint8_t>(rest), 0};
        }
      }
    }
  }

  std::uint16_t decode(bit_reader& in) const {
    if (single_) {
      return symbol_;
    }
    if (table_.empty()) {
      in.fail("missing prefix code");
      return 0;
    }
    entry e = table_[in.peek(root_)];
    if (e.sub_bits != 0) {
      in.skip(root_);
      e = table_[e.value + in.peek(e.sub_bits)];
    }
    if (e.bits == 0) {
      in.fail("invalid prefix code");  // only reachable for an incomplete code
      return 0;
    }
    in.skip(e.bits);
    return e.value;
  }

 private:
  struct entry {
    std::uint16_t value;    // symbol, or the offset of a second-level table
    std::uint8_t bits;      // bits this entry takes
    std::uint8_t sub_bits;  // non-zero: index bits of the second-level table at `value`
  };

  static std::uint32_t reverse(std::uint32_t code, unsigned length) {
    std::uint32_t r = 0;
    for (unsigned i = 0; i < length; ++i) {
      r = (r << 1) | ((code >> i) & 1U);
    }
    return r;
  }

  std::vector<entry> table_;
  unsigned root_ = 0;
  bool single_ = false;
  std::uint16_t symbol_ = 0;
};

// Reads a prefix code over `alphabet_size` symbols (RFC 7932 section 3.4 and 3.5).
void read_prefix_code(bit_reader& in, std::size_t alphabet_size, prefix_code& code) {
  std::vector<std::uint8_t> lengths(alphabet_size, 0);
  const std::uint32_t hskip = in.read(2);
  if (hskip == 1) {
    // Simple prefix code: up to four symbols, lengths fixed by their count.
    unsigned alphabet_bits = 0;
    while ((std::size_t{1} << alphabet_bits) < alphabet_size) {
      ++alphabet_bits;
    }
    const std::uint32_t nsym = in.read(2) + 1;
    std::array<std::uint16_t, 4> symbols{};
    for (std::uint32_t i = 0; i < nsym; ++i) {
      symbols[i] = static_cast<std::uint16_t>(in.read(alphabet_bits));
      if (symbols[i] >= alphabet_size) {
        return in.fail("prefix code symbol out of range");
      }
      for (std::uint32_t j = 0; j < i; ++j) {
        if (symbols[j] == symbols[i]) {
          return in.fail("prefix code symbol repeated");
        }
      }
    }
    switch (nsym) {
      case 1:
        lengths[symbols[0]] = 1;  // a single symbol: no bits are read for it
        break;
      case 2:
        lengths[symbols[0]] = 1;
        lengths[symbols[1]] = 1;
        break;
      case 3:
        lengths[symbols[0]] = 1;
        lengths[symbols[1]] = 2;
        lengths[symbols[2]] = 2;
        break;
      default:
        if (in.read(1) == 0) {
          for (std::uint32_t i = 0; i < 4; ++i) {
            lengths[symbols[i]] = 2;
          }
        } else {
          lengths[symbols[0]] = 1;
          lengths[symbols[1]] = 2;
          lengths[symbols[2]] = 3;
          lengths[symbols[3]] = 3;
        }
        break;
    }
    code.build(lengths);
    return;
  }

  // Complex prefix code: first the code lengths of the code-length alphabet, in this order, each
  // sent with a fixed variable-length code; the first `hskip` of them are zero and not sent.
  static constexpr std::array<std::uint8_t, 18> ORDER{1, 2, 3, 4,  0,  5,  17, 6,  16,
                                                      7, 8, 9, 10, 11, 12, 13, 14, 15};
  std::array<std::uint8_t, 18> cl_lengths{};
  unsigned space = 32;
  unsigned nonzero = 0;
  for (std::size_t i = hskip; i < ORDER.size() && space > 0; ++i) {
    // Fixed code, as read bit by bit: 00->0, 0111->1, 011->2, 10->3, 01->4, 1111->5 (written
    // least significant bit first in the RFC's table).
    const std::uint32_t bits = in.peek(4);
    std::uint8_t value = 0;
    switch (bits & 3U) {
      case 0:
        value = 0;
        in.skip(2);
        break;
      case 1:
        value = 4;
        in.skip(2);
        break;
      case 2:
        value = 3;
        in.skip(2);
        break;
      default:
        if ((bits & 4U) == 0) {
          value = 2;
          in.skip(3);
        } else if ((bits & 8U) == 0) {
          value = 1;
          in.skip(4);
        } else {
          value = 5;
          in.skip(4);
        }
        break;
    }
    cl_lengths[ORDER[i]] = value;
    if (value != 0) {
      if ((32U >> value) > space) {
        return in.fail("over-subscribed code length code");
      }
      space -= 32U >> value;
      ++nonzero;
    }
  }
  if (space != 0 && nonzero != 1) {
    return in.fail("incomplete code length code");
  }
  prefix_code cl_code;
  cl_code.build(cl_lengths);

  // Then the symbols' code lengths: 0..15 literally, 16 repeats the last non-zero length, 17
  // repeats zero; a repeat right after a repeat of the same kind extends it.
  constexpr unsigned TOTAL = 1U << MAX_CODE_LENGTH;
  unsigned left = TOTAL;
  std::size_t symbol = 0;
  std::uint8_t previous_nonzero = 8;
  std::uint8_t repeat_code = 0;
  std::size_t repeat = 0;
  while (symbol < alphabet_size && left > 0) {
    const std::uint16_t len = cl_code.decode(in);
    if (in.error() != nullptr) {
      return;
    }
    if (len < 16) {
      repeat_code = 0;
      lengths[symbol++] = static_cast<std::uint8_t>(len);
      if (len != 0) {
        previous_nonzero = static_cast<std::uint8_t>(len);
        if ((TOTAL >> len) > left) {
          return in.fail("over-subscribed prefix code");
        }
        left -= TOTAL >> len;
      }
      continue;
    }
    const unsigned extra_bits = len == 16 ? 2 : 3;
    const std::uint8_t value = len == 16 ? previous_nonzero : 0;
    std::size_t old = 0;
    if (repeat_code == len) {
      old = repeat;
      repeat = (repeat - 2) << extra_bits;
    } else {
      repeat = 0;
    }
    repeat += in.read(extra_bits) + 3;
    repeat_code = static_cast<std::uint8_t>(len);
    const std::size_t add = repeat - old;
    if (symbol + add > alphabet_size) {
      return in.fail("code length repeat past the alphabet");
    }
    for (std::size_t i = 0; i < add; ++i) {
      lengths[symbol++] = value;
    }
    if (value != 0) {
      const unsigned step = TOTAL >> value;
      if (step * add > left) {
        return in.fail("over-subscribed prefix code");
      }
      left -= static_cast<unsigned>(step * add);
    }
  }
  if (left != 0) {
    return in.fail("incomplete prefix code");
  }
  code.build(lengths);
}

// NBLTYPES, NTREES: 1..256 in a variable-length field (RFC 7932 section 9.2).
std::uint32_t read_count_256(bit_reader& in) {
  if (in.read(1) == 0) {
    return 1;
  }
  const std::uint32_t n = in.read(3);
  if (n == 0) {
    return 2;
  }
  return (1U << n) + 1 + in.read(n);
}

struct length_code {
  std::uint32_t base;
  std::uint8_t bits;
};

// Block count codes (RFC 7932 section 6).
constexpr std::array<length_code, 26> BLOCK_LENGTHS = [] {
  constexpr std::array<std::uint8_t, 26> BITS{2, 2, 2, 2, 3, 3, 3, 3, 4,  4,  4,  4,  5,
                                              5, 5, 5, 6, 6, 7, 8, 9, 10, 11, 12, 13, 24};
  std::array<length_code, 26> t{};
  std::uint32_t base = 1;
  for (std::size_t i = 0; i < t.size(); ++i) {
    t[i] = {base, BITS[i]};
    base += 1U << BITS[i];
  }
  return t;
}();

// Insert and copy length codes (RFC 7932 section 5).
constexpr std::array<length_code, 24> INSERT_LENGTHS = [] {
  constexpr std::array<std::uint8_t, 24> BITS{0, 0, 0, 0, 0, 0, 1, 1, 2,  2,  3,  3,
                                              4, 4, 5, 5, 6, 7, 8, 9, 10, 12, 14, 24};
  std::array<length_code, 24> t{};
  std::uint32_t base = 0;
  for (std::size_t i = 0; i < t.size(); ++i) {
    t[i] = {base, BITS[i]};
    base += 1U << BITS[i];
  }
  return t;
}();

constexpr std::array<length_code, 24> COPY_LENGTHS = [] {
  constexpr std::array<std::uint8_t, 24> BITS{0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 2,  2,
                                              3, 3, 4, 4, 5, 5, 6, 7, 8, 9, 10, 24};
  std::array<length_code, 24> t{};
  std::uint32_t base = 2;
  for (std::size_t i = 0; i < t.size(); ++i) {
    t[i] = {base, BITS[i]};
    base += 1U << BITS[i];
  }
  return t;
}();

// Which insert and copy length codes each block of 64 insert-and-copy symbols starts at; the
// first two blocks also mean "distance code 0" without a distance symbol.
constexpr std::array<std::uint8_t, 11> CELL_INSERT{0, 0, 0, 0, 8, 8, 0, 16, 8, 16, 16};
constexpr std::array<std::uint8_t, 11> CELL_COPY{0, 8, 0, 8, 0, 8, 16, 0, 16, 8, 16};

// Context lookup tables for literals (RFC 7932 section 7.1).
constexpr std::array<std::uint8_t, 256> LUT0{
    0,  0,  0,  0,  0,  0,  0,  0,  0,  4,  4,  0,  0,  4,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,
    0,  0,  0,  0,  0,  0,  0,  0,  8,  12, 16, 12, 12, 20, 12, 16, 24, 28, 12, 12, 32, 12, 36, 12,
    44, 44, 44, 44, 44, 44, 44, 44, 44, 44, 32, 32, 24, 40, 28, 12, 12, 48, 52, 52, 52, 48, 52, 52,
    52, 48, 52, 52, 52, 52, 52, 48, 52, 52, 52, 52, 52, 48, 52, 52, 52, 52, 52, 24, 12, 28, 12, 12,
    12, 56, 60, 60, 60, 56, 60, 60, 60, 56, 60, 60, 60, 60, 60, 56, 60, 60, 60, 60, 60, 56, 60, 60,
    60, 60, 60, 24, 12, 28, 12, 0,  0,  1,  0,  1,  0,  1,  0,  1,  0,  1,  0,  1,  0,  1,  0,  1,
    0,  1,  0,  1,  0,  1,  0,  1,  0,  1,  0,  1,  0,  1,  0,  1,  0,  1,  0,  1,  0,  1,  0,  1,
    0,  1,  0,  1,  0,  1,  0,  1,  0,  1,  0,  1,  0,  1,  0,  1,  0,  1,  0,  1,  0,  1,  0,  1,
    2,  3,  2,  3,  2,  3,  2,  3,  2,  3,  2,  3,  2,  3,  2,  3,  2,  3,  2,  3,  2,  3,  2,  3,
    2,  3,  2,  3,  2,  3,  2,  3,  2,  3,  2,  3,  2,  3,  2,  3,  2,  3,  2,  3,  2,  3,  2,  3,
    2,  3,  2,  3,  2,  3,  2,  3,  2,  3,  2,  3,  2,  3,  2,  3};

// LUT1 and LUT2 are runs of equal values; built from their run boundaries.
constexpr std::array<std::uint8_t, 256> LUT1 = [] {
  std::array<std::uint8_t, 256> t{};
  for (std::size_t i = 0; i < 256; ++i) {
    if (i >= 0x20 && i < 0x80) {
      t[i] = 1;  // punctuation and the rest of printable ASCII
    }
    if ((i >= '0' && i <= '9') || (i >= 'A' && i <= 'Z')) {
      t[i] = 2;
    }
    if (i >= 'a' && i <= 'z') {
      t[i] = 3;
    }
    if (i == 0x20 || i == 0x7f) {
      t[i] = 0;
    }
    if (i >= 0xe0) {
      t[i] = 2;
    }
  }
  return t;
}();

constexpr std::array<std::uint8_t, 256> LUT2 = [] {
  std::array<std::uint8_t, 256> t{};
  for (std::size_t i = 1; i < 256; ++i) {
    t[i] = i < 16 ? 1 : i < 64 ? 2 : i < 128 ? 3 : i < 192 ? 4 : i < 255 ? 5 : 6;
  }
  t[255] = 7;
  for (std::size_t i = 240; i < 255; ++i) {
    t[i] = 6;
  }
  return t;
}();

enum class context_mode : std::uint8_t { lsb6, msb6, utf8, signed_ };

std::uint8_t literal_context(context_mode mode, std::uint8_t p1, std::uint8_t p2) {
  switch (mode) {
    case context_mode::lsb6:
      return p1 & 0x3f;
    case context_mode::msb6:
      return static_cast<std::uint8_t>(p1 >> 2);
    case context_mode::utf8:
      return LUT0[p1] | LUT1[p2];
    case context_mode::signed_:
      return static_cast<std::uint8_t>((LUT2[p1] << 3) | LUT2[p2]);
  }
  return 0;
}

// Block types and counts of one category (literals, commands or distances), RFC 7932 section 6.
struct block_state {
  std::uint32_t types = 1;
  std::uint32_t type = 0;
  std::uint32_t previous = 1;  // the type before the current one
  std::uint32_t left = 0;      // symbols left in the current block
  prefix_code type_code;
  prefix_code count_code;

  std::uint32_t read_count(bit_reader& in) const {
    const length_code& c = BLOCK_LENGTHS[count_code.decode(in)];
    return c.base + in.read_long(c.bits);
  }

  void read_header(bit_reader& in) {
    types = read_count_256(in);
    type = 0;
    previous = 1;
    if (types < 2) {
      return;  // one type: no switches
    }
    read_prefix_code(in, types + 2, type_code);
    read_prefix_code(in, 26, count_code);
    left = read_count(in);
  }

  // Called before each symbol of the category.
  void next(bit_reader& in) {
    if (types < 2) {
      return;
    }
    if (left == 0) {
      const std::uint32_t code = type_code.decode(in);
      std::uint32_t t = 0;
      if (code == 0) {
        t = previous;
      } else if (code == 1) {
        t = (type + 1) % types;
      } else {
        t = code - 2;
      }
      if (t >= types) {
        in.fail("block type out of range");
        return;
      }
      previous = type;
      type = t;
      left = read_count(in);
    }
    --left;
  }
};

// A context map (RFC 7932 section 7.3): `size` entries naming one of `trees` prefix codes.
std::vector<std::uint8_t> read_context_map(bit_reader& in, std::size_t size, std::uint32_t trees) {
  std::vector<std::uint8_t> map(size, 0);
  if (trees < 2) {
    return map;
  }
  std::uint32_t rle_max = 0;
  if (in.read(1) != 0) {
    rle_max = in.read(4) + 1;
  }
  prefix_code code;
  read_prefix_code(in, trees + rle_max, code);
  for (std::size_t i = 0; i < size;) {
    const std::uint32_t symbol = code.decode(in);
    if (in.error() != nullptr) {
      return map;
    }
    if (symbol == 0) {
      map[i++] = 0;
    } else if (symbol <= rle_max) {
      const std::size_t run = (std::size_t{1} << symbol) + in.read(symbol);
      if (i + run > size) {
        in.fail("context map run too long");
        return map;
      }
      i += run;  // already zero
    } else {
      map[i++] = static_cast<std::uint8_t>(symbol - rle_max);
    }
  }
  if (in.read(1) != 0) {
    // Inverse move-to-front.
    std::array<std::uint8_t, 256> mtf{};
    for (std::size_t i = 0; i < 256; ++i) {
      mtf[i] = static_cast<std::uint8_t>(i);
    }
    for (std::uint8_t& v : map) {
      const std::uint8_t index = v;
      const std::uint8_t value = mtf[index];
      v = value;
      std::memmove(mtf.data() + 1, mtf.data(), index);
      mtf[0] = value;
    }
  }
  for (const std::uint8_t v : map) {
    if (v >= trees) {
      in.fail("context map names a missing prefix code");
      return map;
    }
  }
  return map;
}

class decoder {
 public:
  decoder(std::span<const std::uint8_t> stream, const limits& lim)
      : in_(stream), max_(lim.expected_size ? *lim.expected_size : lim.max_size) {
    if (lim.expected_size) {
      out_.reserve(*lim.expected_size);
    }
  }

  // The decoded bytes, or the reason the stream is not valid.
  result<std::vector<std::uint8_t>> run() {
    read_window_bits();
    for (bool last = false; !last && in_.error() == nullptr;) {
      last = meta_block();
    }
    if (in_.error() == nullptr && in_.read_padding() != 0) {
      in_.fail("non-zero bits after the last meta-block");
    }
    if (in_.error() == nullptr && in_.remaining_bytes() != 0) {
      in_.fail("bytes after the end of the stream");
    }
    if (const char* e = in_.error()) {
      return error{std::string("malformed Brotli stream: ") + e};
    }
    return std::move(out_);
  }

 private:
  void read_window_bits() {
    unsigned wbits = 16;
    if (in_.read(1) != 0) {
      const std::uint32_t n = in_.read(3);
      if (n != 0) {
        wbits = 17 + n;
      } else {
        const std::uint32_t m = in_.read(3);
        if (m == 1) {
          in_.fail("invalid window size");
        }
        wbits = m == 0 ? 17 : 8 + m;
      }
    }
    window_ = (std::size_t{1} << wbits) - 16;
  }

  bool reserve(std::size_t n) {
    if (n > max_ - out_.size()) {
      in_.fail("stream decodes to more than the allowed size");
      return false;
    }
    return true;
  }

  void put(std::uint8_t b) { out_.push_back(b); }

  // Returns whether this was the last meta-block (RFC 7932 section 9.2).
  bool meta_block() {
    const bool last = in_.read(1) != 0;
    if (last && in_.read(1) != 0) {
      return true;  // empty last meta-block
    }
    const std::uint32_t nibbles_code = in_.read(2);
    if (nibbles_code == 3) {
      // Metadata: skipped.
      if (in_.read(1) != 0) {
        in_.fail("reserved bit set");
        return true;
      }
      const std::uint32_t skip_bytes = in_.read(2);
      std::size_t skip = 0;
      for (std::uint32_t i = 0; i < skip_bytes; ++i) {
        const std::uint32_t b = in_.read(8);
        if (i + 1 == skip_bytes && skip_bytes > 1 && b == 0) {
          in_.fail("metadata length has a needless byte");
          return true;
        }
        skip |= std::size_t{b} << (8 * i);
      }
      if (skip_bytes > 0) {
        ++skip;
      }
      if (in_.read_padding() != 0) {
        in_.fail("non-zero padding bits");
        return true;
      }
      if (in_.error() != nullptr || skip > in_.remaining_bytes()) {
        in_.fail("truncated stream");
        return true;
      }
      in_.skip_bytes(skip);
      return last;
    }
    const std::uint32_t nibbles = nibbles_code + 4;
    std::size_t mlen = 0;
    for (std::uint32_t i = 0; i < nibbles; ++i) {
      const std::uint32_t nibble = in_.read(4);
      if (i + 1 == nibbles && nibbles > 4 && nibble == 0) {
        in_.fail("meta-block length has a needless nibble");
        return true;
      }
      mlen |= std::size_t{nibble} << (4 * i);
    }
    ++mlen;
    if (in_.error() != nullptr || !reserve(mlen)) {
      return true;
    }
    if (!last && in_.read(1) != 0) {
      // Uncompressed: the bytes follow from the next byte boundary.
      if (in_.read_padding() != 0) {
        in_.fail("non-zero padding bits");
        return true;
      }
      if (in_.error() != nullptr || mlen > in_.remaining_bytes()) {
        in_.fail("truncated stream");
        return true;
      }
      const std::size_t at = out_.size();
      out_.resize(at + mlen);
      in_.copy_bytes(out_.data() + at, mlen);
      return false;
    }
    compressed(mlen);
    return last;
  }

  void compressed(std::size_t mlen) {
    literal_blocks_.read_header(in_);
    command_blocks_.read_header(in_);
    distance_blocks_.read_header(in_);
    const std::uint32_t postfix = in_.read(2);
    const std::uint32_t direct = in_.read(4) << postfix;
    std::vector<context_mode> modes(literal_blocks_.types);
    for (context_mode& m : modes) {
      m = static_cast<context_mode>(in_.read(2));
    }
    const std::uint32_t literal_trees = read_count_256(in_);
    const std::vector<std::uint8_t> literal_map =
        read_context_map(in_, std::size_t{64} * literal_blocks_.types, literal_trees);
    const std::uint32_t distance_trees = read_count_256(in_);
    const std::vector<std::uint8_t> distance_map =
        read_context_map(in_, std::size_t{4} * distance_blocks_.types, distance_trees);
    std::vector<prefix_code> literal_codes(literal_trees);
    for (prefix_code& c : literal_codes) {
      read_prefix_code(in_, 256, c);
    }
    std::vector<prefix_code> command_codes(command_blocks_.types);
    for (prefix_code& c : command_codes) {
      read_prefix_code(in_, 704, c);
    }
    const std::size_t distance_alphabet = 16 + direct + (std::size_t{48} << postfix);
    std::vector<prefix_code> distance_codes(distance_trees);
    for (prefix_code& c : distance_codes) {
      read_prefix_code(in_, distance_alphabet, c);
    }
    if (in_.error() != nullptr) {
      return;
    }

    const std::size_t end = out_.size() + mlen;
    while (out_.size() < end) {
      if (in_.error() != nullptr) {
        return;
      }
      command_blocks_.next(in_);
      const std::uint32_t command = command_codes[command_blocks_.type].decode(in_);
      const std::uint32_t cell = command >> 6;
      const length_code& ic = INSERT_LENGTHS[CELL_INSERT[cell] + ((command >> 3) & 7U)];
      const length_code& cc = COPY_LENGTHS[CELL_COPY[cell] + (command & 7U)];
      const std::size_t insert = ic.base + in_.read_long(ic.bits);
      const std::size_t copy = cc.base + in_.read_long(cc.bits);
      if (insert > end - out_.size()) {
        return in_.fail("literals past the end of the meta-block");
      }
      for (std::size_t i = 0; i < insert; ++i) {
        literal_blocks_.next(in_);
        const std::uint8_t context = literal_context(modes[literal_blocks_.type], p1(), p2());
        const prefix_code& code =
            literal_codes[literal_map[std::size_t{64} * literal_blocks_.type + context]];
        put(static_cast<std::uint8_t>(code.decode(in_)));
      }
      if (in_.error() != nullptr) {
        return;
      }
      if (out_.size() == end) {
        break;  // the meta-block is complete; the copy length is not used
      }
      std::size_t distance = 0;
      bool remember = true;
      if (cell < 2) {
        distance = distances_[0];  // implicit distance code 0
        remember = false;
      } else {
        distance_blocks_.next(in_);
        const std::size_t context = copy > 4 ? 3 : copy - 2;
        const prefix_code& code =
            distance_codes[distance_map[std::size_t{4} * distance_blocks_.type + context]];
        const std::uint32_t dcode = code.decode(in_);
        distance = decode_distance(dcode, postfix, direct);
        remember = dcode != 0;
        if (in_.error() != nullptr) {
          return;
        }
      }
      const std::size_t max_distance = std::min(window_, out_.size());
      if (copy > end - out_.size()) {
        // A dictionary word's length may differ from `copy`; checked there.
        if (distance <= max_distance) {
          return in_.fail("copy past the end of the meta-block");
        }
      }
      if (distance > max_distance) {
        dictionary_word(copy, distance - max_distance - 1, end);
        continue;  // dictionary references do not enter the distance ring
      }
      const std::size_t from = out_.size() - distance;
      if (distance >= copy) {
        out_.insert(out_.end(), out_.begin() + static_cast<std::ptrdiff_t>(from),
                    out_.begin() + static_cast<std::ptrdiff_t>(from + copy));
      } else {
        for (std::size_t i = 0; i < copy; ++i) {
          put(out_[from + i]);
        }
      }
      if (remember) {
        distances_[3] = distances_[2];
        distances_[2] = distances_[1];
        distances_[1] = distances_[0];
        distances_[0] = distance;
      }
    }
  }

  // Distance codes (RFC 7932 section 4): 0..15 relative to the last distances, then NDIRECT
  // direct codes, then codes with extra bits.
  std::size_t decode_distance(std::uint32_t dcode, std::uint32_t postfix, std::uint32_t direct) {
    if (dcode < 16) {
      static constexpr std::array<std::uint8_t, 16> INDEX{0, 1, 2, 3, 0, 0, 0, 0,
                                                          0, 0, 1, 1, 1, 1, 1, 1};
      static constexpr std::array<std::int8_t, 16> DELTA{0,  0, 0,  0, -1, 1, -2, 2,
                                                         -3, 3, -1, 1, -2, 2, -3, 3};
      const auto d = static_cast<std::int64_t>(distances_[INDEX[dcode]]) + DELTA[dcode];
      if (d <= 0) {
        in_.fail("invalid distance");
        return 0;
      }
      return static_cast<std::size_t>(d);
    }
    if (dcode < 16 + direct) {
      return dcode - 15;
    }
    const std::uint32_t x = dcode - direct - 16;
    const std::uint32_t bits = 1 + (x >> (postfix + 1));
    const std::uint32_t hcode = x >> postfix;
    const std::uint32_t lcode = x & ((1U << postfix) - 1);
    const std::size_t offset = ((std::size_t{2} + (hcode & 1U)) << bits) - 4;
    const std::size_t extra = in_.read_long(bits);
    return ((offset + extra) << postfix) + lcode + direct + 1;
  }

  // A reference past the window: a word of the static dictionary, transformed (section 8).
  void dictionary_word(std::size_t length, std::size_t word_id, std::size_t end) {
    if (length < MIN_WORD_LENGTH || length > MAX_WORD_LENGTH) {
      return in_.fail("invalid dictionary reference");
    }
    const unsigned bits = NDBITS[length];
    const std::size_t index = word_id & ((std::size_t{1} << bits) - 1);
    const std::size_t transform = word_id >> bits;
    if (transform >= TRANSFORM_COUNT) {
      return in_.fail("invalid dictionary reference");
    }
    const std::span<const std::uint8_t> word(
        DICTIONARY + DICTIONARY_OFFSETS[length] + index * length, length);
    std::array<std::uint8_t, MAX_TRANSFORMED_LENGTH> buffer{};
    const std::size_t n = transform_word(word, TRANSFORMS[transform], buffer);
    if (n > end - out_.size()) {
      return in_.fail("dictionary word past the end of the meta-block");
    }
    out_.insert(out_.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
  }

  [[nodiscard]] std::uint8_t p1() const { return out_.empty() ? 0 : out_.back(); }
  [[nodiscard]] std::uint8_t p2() const { return out_.size() < 2 ? 0 : out_[out_.size() - 2]; }

  bit_reader in_;
  std::size_t max_;
  std::size_t window_ = 0;
  std::vector<std::uint8_t> out_;
  std::array<std::size_t, 4> distances_{4, 11, 15, 16};  // last, second-to-last, ...
  block_state literal_blocks_;
  block_state command_blocks_;
  block_state distance_blocks_;
};

}  // namespace

result<std::vector<std::uint8_t>> decode_ours(std::span<const std::uint8_t> stream,
                                              const limits& lim) {
  // Output is bounded by the limits, so only a machine short of memory fails here; that is turned
  // into an error like any other.
  try {
    decoder d(stream, lim);
    auto out = d.run();
    if (out && lim.expected_size && out->size() != *lim.expected_size) {
      return error{"Brotli stream decodes to a different size than expected"};
    }
    return out;
  } catch (const std::bad_alloc&) {
    return error{"out of memory"};
  }
}

}  // namespace velk::brotli
