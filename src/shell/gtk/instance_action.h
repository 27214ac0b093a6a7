// The single-instance facility's message on the session bus, known to both ends: the launch that
// sends it (launcher/instance.cpp, GIO only) and the running instance that reads it
// (single_instance.cpp).
#pragma once

#include <cstddef>
#include <string_view>

namespace velk::shell::gtk {

inline constexpr const char* INSTANCE_ACTION = "second-launch";
// The handover bytes (argument list and working directory), then the startup id or "".
inline constexpr const char* INSTANCE_PAYLOAD_TYPE = "(ays)";
// Startup ids and activation tokens are short ASCII texts; anything else is not one.
inline constexpr std::size_t MAX_STARTUP_ID = 512;

inline bool is_startup_id(std::string_view id) {
  if (id.size() > MAX_STARTUP_ID) {
    return false;
  }
  for (const char c : id) {
    if (c <= ' ' || c > '~') {
      return false;
    }
  }
  return true;
}

}  // namespace velk::shell::gtk
