// Decode-and-serve time per packed file, with our decoder and with libbrotli side by side, and the
// size of the table compiled into the program.
//   velk_assets_bench
#include <chrono>
#include <cstdio>
#include <string>

#include "assets/assets.h"
#include "brotli/brotli.h"

namespace {

using clock_type = std::chrono::steady_clock;

// Mean time of `f` in nanoseconds, over at least 0.3 s of calls.
template <typename F>
double time_ns(F&& f) {
  f();  // warm up
  std::size_t n = 0;
  const auto start = clock_type::now();
  auto now = start;
  do {
    for (int i = 0; i < 8; ++i) {
      f();
    }
    n += 8;
    now = clock_type::now();
  } while (now - start < std::chrono::milliseconds(300));
  return std::chrono::duration<double, std::nano>(now - start).count() / static_cast<double>(n);
}

volatile std::size_t sink = 0;

}  // namespace

int main() {
  static_cast<void>(std::printf("%-12s %9s %9s %14s %14s %14s %10s\n", "key", "file", "stored",
                                "ours ns", "libbrotli ns", "serve ns", "ours/lib"));
  std::size_t stored_total = 0;
  std::size_t file_total = 0;
  for (const velk::assets::entry& e : velk::assets::entries()) {
    stored_total += e.stored.size();
    file_total += e.size;
    const velk::brotli::limits lim{.expected_size = e.size};
    const double ours =
        time_ns([&] { sink = sink + velk::brotli::decode_ours(e.stored, lim)->size(); });
    const double library =
        time_ns([&] { sink = sink + velk::brotli::decode(e.stored, lim)->size(); });
    const double serve = time_ns([&] { sink = sink + velk::assets::serve(e.key).body.size(); });
    static_cast<void>(std::printf("%-12s %9zu %9zu %14.0f %14.0f %14.0f %10.2f\n",
                                  std::string(e.key).c_str(), e.size, e.stored.size(), ours,
                                  library, serve, ours / library));
  }
  static_cast<void>(std::printf("table: %zu files, %zu bytes of streams for %zu bytes of files\n",
                                velk::assets::entries().size(), stored_total, file_total));
  static_cast<void>(std::printf("(serve uses %s)\n",
                                "the platform decoder: libbrotli on Linux, ours on Windows"));
  return 0;
}
