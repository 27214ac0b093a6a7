// The process's argument list, read from the kernel's copy so that nothing depends on main()
// handing argv over. Each argument keeps its bytes: one that is not UTF-8 stays so, and is thus
// never taken for a deep link.
#include "shell/gtk/launcher/args.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace velk::shell::gtk::launcher {

std::vector<std::string> process_args() {
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  const std::string raw{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  std::vector<std::string> args;
  std::size_t start = 0;
  while (start < raw.size()) {
    std::size_t end = raw.find('\0', start);
    if (end == std::string::npos) {
      end = raw.size();
    }
    args.emplace_back(raw, start, end - start);
    start = end + 1;
  }
  return args;
}

}  // namespace velk::shell::gtk::launcher
