// Random request targets through the asset resolver. Invariants:
// - every target is answered 200 with a packed file, never a crash or a hang;
// - the body is that file's bytes and the content type is never empty;
// - the query and the fragment change nothing.
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

#include "assets/assets.h"

namespace {

[[noreturn]] void fail(std::string_view what, std::string_view target) {
  std::cerr << what << ": " << target << "\n";
  std::abort();
}

}  // namespace

// libFuzzer's entry point; its name is fixed.
extern "C" int LLVMFuzzerTestOneInput(  // NOLINT(readability-identifier-naming)
    const std::uint8_t* data, std::size_t size) {
  const std::string target(reinterpret_cast<const char*>(data), size);
  const velk::assets::response answer = velk::assets::serve(target);
  if (answer.status != 200 || answer.content_type.empty()) {
    fail("not answered with a packed file", target);
  }
  const auto file = velk::assets::lookup(answer.key);
  if (!file || *file != answer.body) {
    fail("the body is not the packed file", target);
  }
  const std::string path = target.substr(0, target.find_first_of("?#"));
  if (path.size() != target.size()) {
    const velk::assets::response plain = velk::assets::serve(path);
    if (plain.key != answer.key) {
      fail("the query or fragment changed the answer", target);
    }
  }
  return 0;
}
