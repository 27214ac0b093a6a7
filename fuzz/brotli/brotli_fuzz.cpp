// libFuzzer target for our Brotli decoder. Odd first byte: the rest is a stream, decoded by ours
// and by libbrotli; both must agree on validity and output, and ours must never crash or touch
// memory outside its buffers (the target is built with ASan and UBSan). Even first byte: the rest
// is data, compressed by libbrotli's encoder at a quality and window taken from the next bytes, and
// ours must give the data back.
#include <brotli/encode.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "brotli/brotli.h"

namespace {

constexpr std::size_t MAX_OUTPUT = std::size_t{1} << 20;

[[noreturn]] void fail(const char* what) {
  static_cast<void>(std::fprintf(stderr, "brotli_fuzz: %s\n", what));
  std::abort();
}

void check_stream(std::span<const std::uint8_t> stream) {
  const velk::brotli::limits lim{.max_size = MAX_OUTPUT};
  const auto ours = velk::brotli::decode_ours(stream, lim);
  const auto library = velk::brotli::decode(stream, lim);
  if (ours.has_value() != library.has_value()) {
    fail(ours.has_value() ? "ours accepts a stream libbrotli rejects"
                          : "ours rejects a stream libbrotli accepts");
  }
  if (ours.has_value() && *ours != *library) {
    fail("ours and libbrotli decode a stream differently");
  }
}

void check_round_trip(std::span<const std::uint8_t> data, int quality, int window) {
  std::vector<std::uint8_t> stream(BrotliEncoderMaxCompressedSize(data.size()) + 64);
  std::size_t size = stream.size();
  if (BrotliEncoderCompress(quality, window, BROTLI_MODE_GENERIC, data.size(), data.data(), &size,
                            stream.data()) == BROTLI_FALSE) {
    fail("libbrotli's encoder failed");
  }
  stream.resize(size);
  const auto ours = velk::brotli::decode_ours(stream, {.expected_size = data.size()});
  if (!ours.has_value() || !std::equal(ours->begin(), ours->end(), data.begin(), data.end())) {
    fail("ours does not give back what libbrotli's encoder compressed");
  }
}

}  // namespace

// NOLINTNEXTLINE(readability-identifier-naming): the name libFuzzer calls
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  if ((data[0] & 1U) != 0) {
    check_stream({data + 1, size - 1});
    return 0;
  }
  if (size < 3) {
    return 0;
  }
  const std::span<const std::uint8_t> payload(data + 3, size - 3);
  int quality = data[1] % 12;
  if (quality >= 10 && payload.size() > 512) {
    quality = 9;  // the two slowest qualities only on small inputs, to keep the fuzzer fast
  }
  // Windows up to 18 bits: the encoder's memory grows with the window at the top qualities, and
  // larger windows are covered by the unit test and by the stream half of this target.
  check_round_trip(payload, quality, 10 + data[2] % 9);
  return 0;
}
