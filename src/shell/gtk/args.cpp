// The process's argument list, read from the kernel's copy so that nothing depends on main()
// handing argv over. Arguments that are not UTF-8 get U+FFFD in place of each invalid sequence.
#include "shell/gtk/args.h"

#include <glib.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "shell/gtk/gobject_ptr.h"

namespace velk::shell::gtk {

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
    const std::unique_ptr<gchar, gfree_deleter> valid(
        g_utf8_make_valid(raw.data() + start, static_cast<gssize>(end - start)));
    args.emplace_back(valid.get());
    start = end + 1;
  }
  return args;
}

}  // namespace velk::shell::gtk
