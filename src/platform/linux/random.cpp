// getrandom(2), which blocks only until the kernel's pool is first seeded. A file of its own: only
// the shell module links it (the seam check).
#include "platform/random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstddef>

namespace velk::platform {

bool random_bytes(std::span<std::uint8_t> out) {
  std::size_t filled = 0;
  while (filled < out.size()) {
    const ssize_t got = getrandom(out.data() + filled, out.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    filled += static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace velk::platform
