// decode() on platforms with libbrotli.
#include <brotli/decode.h>

#include <algorithm>
#include <memory>

#include "brotli/brotli.h"

namespace velk::brotli {

namespace {

// Lets `unique_ptr` free the decoder state on every return path of `decode`, the error returns
// included.
struct decoder_deleter {
  void operator()(BrotliDecoderState* s) const { BrotliDecoderDestroyInstance(s); }
};

}  // namespace

result<std::vector<std::uint8_t>> decode(std::span<const std::uint8_t> stream, const limits& lim) {
  const std::unique_ptr<BrotliDecoderState, decoder_deleter> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!state) {
    return error{"out of memory"};
  }
  // A known size takes the place of `max_size` altogether, so `max_size` is not consulted when
  // both are set.
  const std::size_t max = lim.expected_size ? *lim.expected_size : lim.max_size;
  std::vector<std::uint8_t> out;
  // One allocation when the size is known; otherwise grow as the stream decodes.
  out.resize(lim.expected_size ? *lim.expected_size : std::min<std::size_t>(max, 1U << 16));
  // The library advances `next_in` and lowers `avail_in` on each call, so both live outside the
  // loop and carry over from one pass to the next.
  const std::uint8_t* next_in = stream.data();
  std::size_t avail_in = stream.size();
  std::size_t total = 0;
  for (;;) {
    if (total == out.size()) {
      if (out.size() >= max) {
        // The buffer is full: the stream may still end here without producing more output.
        std::uint8_t probe = 0;
        // One spare byte tells an exact fit from an overflow: success with `avail_out` still 1
        // means nothing more was produced. An expected size of 0 comes straight here, as the empty
        // buffer already counts as full.
        std::uint8_t* next_out = &probe;
        std::size_t avail_out = 1;
        const BrotliDecoderResult r = BrotliDecoderDecompressStream(
            state.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
        if (r == BROTLI_DECODER_RESULT_SUCCESS && avail_out == 1) {
          break;
        }
        if (r == BROTLI_DECODER_RESULT_ERROR) {
          return error{"malformed Brotli stream"};
        }
        if (r == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT) {
          return error{"truncated Brotli stream"};
        }
        return error{"Brotli stream decodes to more than the allowed size"};
      }
      // Doubles up to the cap: with a `max` of 100000 the buffer goes from 65536 to 100000, and
      // the next time it is full the probe above decides.
      out.resize(std::min(max, out.size() * 2));
    }
    // Recomputed on each pass, because `resize` may have moved the buffer.
    std::uint8_t* next_out = out.data() + total;
    std::size_t avail_out = out.size() - total;
    const BrotliDecoderResult r = BrotliDecoderDecompressStream(state.get(), &avail_in, &next_in,
                                                                &avail_out, &next_out, nullptr);
    total = out.size() - avail_out;
    if (r == BROTLI_DECODER_RESULT_SUCCESS) {
      break;
    }
    if (r == BROTLI_DECODER_RESULT_ERROR) {
      return error{"malformed Brotli stream"};
    }
    // The whole stream was handed over at the start, so a request for more input means it was cut
    // short. The remaining result, a need for more output, loops round to grow or probe.
    if (r == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT) {
      return error{"truncated Brotli stream"};
    }
  }
  if (avail_in != 0) {
    return error{"bytes after the end of the Brotli stream"};
  }
  // Only a shorter output gets this far; a longer one has already failed at the probe.
  if (lim.expected_size && total != *lim.expected_size) {
    return error{"Brotli stream decodes to a different size than expected"};
  }
  out.resize(total);
  return out;
}

}  // namespace velk::brotli
