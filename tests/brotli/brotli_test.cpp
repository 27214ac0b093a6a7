// Our decoder against libbrotli's encoder and decoder, over varied inputs at every quality and
// several window sizes, and on malformed streams.
#include "brotli/brotli.h"

#include <brotli/decode.h>
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using bytes = std::vector<std::uint8_t>;

// Deterministic pseudo-random bytes.
class lcg {
 public:
  explicit lcg(std::uint64_t seed) : state_(seed) {}
  std::uint32_t next() {
    // Unsigned arithmetic wraps modulo 2^64 by definition, so a seed gives the same sequence on
    // every platform and a failure can be repeated.
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    // The low bits of such a generator repeat after short periods, so the upper 31 are returned.
    return static_cast<std::uint32_t>(state_ >> 33);
  }

 private:
  std::uint64_t state_;
};

bytes text(std::size_t size, std::uint64_t seed) {
  static constexpr const char* WORDS[] = {
      "the ",    "server ", "is ",        "off ",    "right ",   "now. ",    "Velkarithe ",
      "game ",   "player ", "window ",    "<div>",   "</div>\n", "class=\"", "function ",
      "return ", "está ",   "apagado ",   "Probá ",  "de ",      "nuevo ",   "en ",
      "un ",     "rato. ",  "{\"key\": ", "12345, ", "]},\n",    "http://",  "example.com/"};
  lcg r(seed);
  std::string s;
  while (s.size() < size) {
    s += WORDS[r.next() % (sizeof WORDS / sizeof WORDS[0])];
  }
  // Words are added whole and the result is then cut to the exact size, which can split a word or
  // a two-byte UTF-8 character.
  s.resize(size);
  return {s.begin(), s.end()};
}

bytes random_bytes(std::size_t size, std::uint64_t seed) {
  lcg r(seed);
  bytes b(size);
  for (std::uint8_t& x : b) {
    x = static_cast<std::uint8_t>(r.next());
  }
  return b;
}

// Small alphabet and structure: compressible binary, like tables of numbers.
bytes structured(std::size_t size, std::uint64_t seed) {
  lcg r(seed);
  bytes b(size);
  std::uint32_t v = 0;
  // Writes a growing 32-bit number in little-endian order. It rises by 0 to 6 before each group of
  // four bytes, so 300 is stored as 44, 1, 0, 0 and the next group differs little.
  for (std::size_t i = 0; i < size; ++i) {
    if (i % 4 == 0) {
      v += r.next() % 7;
    }
    b[i] = static_cast<std::uint8_t>(v >> (8 * (i % 4)));
  }
  return b;
}

// The unit must not be empty, or the loop would never reach the size.
bytes repeat(std::string_view unit, std::size_t size) {
  bytes b;
  while (b.size() < size) {
    b.insert(b.end(), unit.begin(), unit.end());
  }
  b.resize(size);
  return b;
}

// Produces the whole stream in one call, so the output buffer has to hold all of it. The encoder
// is driven through its state because the tests set the window and mode as well as the quality.
bytes compress(const bytes& input, int quality, int window, BrotliEncoderMode mode) {
  BrotliEncoderState* s = BrotliEncoderCreateInstance(nullptr, nullptr, nullptr);
  BrotliEncoderSetParameter(s, BROTLI_PARAM_QUALITY, static_cast<std::uint32_t>(quality));
  BrotliEncoderSetParameter(s, BROTLI_PARAM_LGWIN, static_cast<std::uint32_t>(window));
  BrotliEncoderSetParameter(s, BROTLI_PARAM_MODE, mode);
  bytes out(BrotliEncoderMaxCompressedSize(input.size()) + 1024);
  const std::uint8_t* next_in = input.data();
  std::size_t avail_in = input.size();
  std::uint8_t* next_out = out.data();
  std::size_t avail_out = out.size();
  // A successful call may still hold back output when the buffer is full, so the encoder must also
  // report that it is finished.
  const bool ok = BrotliEncoderCompressStream(s, BROTLI_OPERATION_FINISH, &avail_in, &next_in,
                                              &avail_out, &next_out, nullptr) == BROTLI_TRUE &&
                  BrotliEncoderIsFinished(s) == BROTLI_TRUE;
  BrotliEncoderDestroyInstance(s);
  // Checked after the encoder is destroyed, so a failure leaks nothing. ASSERT can't be used in a
  // function that returns a value.
  EXPECT_TRUE(ok);
  // avail_out is the room left over, so the difference is the length of the stream.
  out.resize(out.size() - avail_out);
  return out;
}

struct input_case {
  std::string name;
  bytes data;
};

std::vector<input_case> inputs() {
  std::vector<input_case> v;
  v.push_back({"empty", {}});
  v.push_back({"one byte", {'x'}});
  v.push_back({"short text", text(100, 1)});
  v.push_back({"text", text(40000, 2)});
  v.push_back({"random", random_bytes(30000, 3)});
  v.push_back({"structured binary", structured(50000, 4)});
  v.push_back({"zeros", bytes(70000, 0)});
  v.push_back({"repetitive", repeat("abcabcabd", 60000)});
  bytes mixed = text(100000, 5);
  const bytes noise = random_bytes(40000, 6);
  // The result is 30000 bytes of text, 40000 of noise and 70000 more of text; with the 5000 added
  // below it comes to 145000, more than the two smaller windows can reach back over.
  mixed.insert(mixed.begin() + 30000, noise.begin(), noise.end());
  const bytes far = text(5000, 7);
  mixed.insert(mixed.end(), far.begin(), far.end());  // repeats from far back
  v.push_back({"large mixed", mixed});
  return v;
}

TEST(brotli_decoder, agrees_with_libbrotli_at_every_quality_and_window) {
  const std::vector<input_case> cases = inputs();
  // These are base-2 logarithms of the window size, from about 1 KiB for 10 to about 16 MiB for
  // 24.
  for (const int window : {10, 16, 22, 24}) {
    for (int quality = 0; quality <= 11; ++quality) {
      for (const input_case& c : cases) {
        for (const BrotliEncoderMode mode : {BROTLI_MODE_GENERIC, BROTLI_MODE_TEXT}) {
          if (mode == BROTLI_MODE_TEXT && c.data.size() > 1000 && quality < 10) {
            continue;  // the mode matters at the top qualities
          }
          SCOPED_TRACE(c.name + ", quality " + std::to_string(quality) + ", window " +
                       std::to_string(window) + ", mode " + std::to_string(mode));
          const bytes stream = compress(c.data, quality, window, mode);
          const auto ours = velk::brotli::decode_ours(stream);
          ASSERT_TRUE(ours.has_value()) << ours.error_message();
          ASSERT_TRUE(*ours == c.data);
          // Decodes again with the exact size given beforehand; the limits test covers sizes that
          // are off by one.
          const auto sized = velk::brotli::decode_ours(stream, {.expected_size = c.data.size()});
          ASSERT_TRUE(sized.has_value()) << sized.error_message();
          const auto library = velk::brotli::decode(stream);
          ASSERT_TRUE(library.has_value()) << library.error_message();
          ASSERT_TRUE(*library == c.data);
        }
      }
    }
  }
}

// True only if the stream decodes and no input is left, so a byte after the end makes it invalid.
// On failure out may hold the part decoded so far, so callers compare it only after true.
bool libbrotli_accepts(const bytes& stream, bytes& out) {
  BrotliDecoderState* s = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  out.clear();
  const std::uint8_t* next_in = stream.data();
  std::size_t avail_in = stream.size();
  BrotliDecoderResult r = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  // Goes on only while the decoder has more to write. A cut stream asks for more input instead,
  // which ends the loop and counts as invalid.
  while (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    std::uint8_t buf[4096];
    std::uint8_t* next_out = buf;
    std::size_t avail_out = sizeof buf;
    r = BrotliDecoderDecompressStream(s, &avail_in, &next_in, &avail_out, &next_out, nullptr);
    out.insert(out.end(), buf, next_out);
    // A changed stream can decode to far more than its input did, so output stops soon after 4
    // MiB. A stream stopped here with output still pending counts as invalid.
    if (out.size() > (1U << 22)) {
      break;
    }
  }
  BrotliDecoderDestroyInstance(s);
  return r == BROTLI_DECODER_RESULT_SUCCESS && avail_in == 0;
}

TEST(brotli_decoder, malformed_streams_are_errors) {
  struct row {
    const char* name;
    bytes stream;
    bool valid;
  };
  const row rows[] = {
      {"nothing", {}, false},
      {"empty stream", {0x06}, true},
      {"empty stream, byte after it", {0x06, 0x00}, false},
      {"empty stream, bit set in its padding", {0x0e}, false},
      {"reserved window size", {0x11}, false},
      {"last meta-block cut short", {0x0b, 0x00}, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(velk::brotli::decode_ours(r.stream).has_value(), r.valid);
    EXPECT_EQ(velk::brotli::decode(r.stream).has_value(), r.valid);
  }
}

TEST(brotli_decoder, every_truncation_is_an_error) {
  for (const bytes& input : {text(3000, 8), random_bytes(500, 9), bytes(5000, 'z')}) {
    const bytes stream = compress(input, 11, 22, BROTLI_MODE_GENERIC);
    // Starts with no bytes at all and ends one byte short of the full stream, so the valid stream
    // itself is not among the cuts.
    for (std::size_t n = 0; n < stream.size(); ++n) {
      const bytes cut(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(n));
      EXPECT_FALSE(velk::brotli::decode_ours(cut).has_value()) << n;
    }
    bytes longer = stream;
    longer.push_back(0);
    EXPECT_FALSE(velk::brotli::decode_ours(longer).has_value());
    EXPECT_FALSE(velk::brotli::decode(longer).has_value());
  }
}

// Every single-bit change of a few streams: our decoder never crashes and agrees with libbrotli
// on whether the stream is valid and on what it decodes to.
TEST(brotli_decoder, bit_flips_agree_with_libbrotli) {
  for (const bytes& input : {text(400, 10), structured(300, 11), repeat("ab", 200)}) {
    for (const int quality : {1, 5, 11}) {
      const bytes stream = compress(input, quality, 16, BROTLI_MODE_GENERIC);
      for (std::size_t bit = 0; bit < stream.size() * 8; ++bit) {
        bytes changed = stream;
        // Bits count from the lowest of each byte: bit 19 is in byte 2 with mask 8. The cast is
        // needed because the exclusive or is done in a wider type.
        changed[bit / 8] = static_cast<std::uint8_t>(changed[bit / 8] ^ (1U << (bit % 8)));
        bytes expected;
        const bool valid = libbrotli_accepts(changed, expected);
        const auto ours = velk::brotli::decode_ours(changed);
        ASSERT_EQ(ours.has_value(), valid) << "quality " << quality << ", bit " << bit << ": "
                                           << (ours.has_value() ? "" : ours.error_message());
        // An invalid stream has no defined content, so the bytes are compared only when libbrotli
        // accepts it.
        if (valid) {
          ASSERT_TRUE(*ours == expected);
        }
      }
    }
  }
}

TEST(brotli_decoder, limits) {
  const bytes input = bytes(10000, 'q');
  const bytes stream = compress(input, 5, 16, BROTLI_MODE_GENERIC);
  // Both decoders take the same options and must keep the same limits. expected_size has to match
  // exactly, so 9999 and 10001 both fail for 10000 bytes, while max_size is a bound that the
  // output may just reach.
  for (const auto decode : {&velk::brotli::decode_ours, &velk::brotli::decode}) {
    EXPECT_TRUE(decode(stream, {.expected_size = 10000}).has_value());
    EXPECT_FALSE(decode(stream, {.expected_size = 9999}).has_value());
    EXPECT_FALSE(decode(stream, {.expected_size = 10001}).has_value());
    EXPECT_TRUE(decode(stream, {.max_size = 10000}).has_value());
    EXPECT_FALSE(decode(stream, {.max_size = 9999}).has_value());
  }
}

}  // namespace
