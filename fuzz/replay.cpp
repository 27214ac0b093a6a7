// A fuzz target's entry point run once on every file of the folders given, in name order, as
// libFuzzer runs a corpus without fuzzing: an input that fails the target's checks again aborts,
// and the test with it. Built with the tests, so every input kept in fuzz/corpus stays checked.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <system_error>
#include <vector>

// The target's entry point (libFuzzer's name).
extern "C" int LLVMFuzzerTestOneInput(  // NOLINT(readability-identifier-naming)
    const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
  std::vector<std::filesystem::path> inputs;
  for (int i = 1; i < argc; ++i) {
    std::error_code error;
    for (std::filesystem::directory_iterator it(argv[i], error), end; !error && it != end;
         it.increment(error)) {
      if (it->is_regular_file(error)) {
        inputs.push_back(it->path());
      }
    }
    if (error) {
      std::cerr << "cannot read " << argv[i] << ": " << error.message() << "\n";
      return 1;
    }
  }
  if (inputs.empty()) {
    std::cerr << "no inputs\n";
    return 1;
  }
  std::sort(inputs.begin(), inputs.end());
  for (const auto& path : inputs) {
    std::cout << path.filename().string() << std::endl;  // flushed: an abort names its input
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
    const std::uint8_t none = 0;  // libFuzzer never passes a null pointer, not even for no bytes
    LLVMFuzzerTestOneInput(
        bytes.empty() ? &none : reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }
  std::cout << inputs.size() << " inputs\n";
  return 0;
}
