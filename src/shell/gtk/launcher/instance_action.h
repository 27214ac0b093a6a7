// The single-instance facility's message on the session bus. Both ends are the launch's
// (instance.cpp, GIO only): a later launch sends it, and the running instance's executable reads it
// before handing the launch to the shell module.
#pragma once

#include <cstddef>
#include <string_view>

namespace velk::shell::gtk::launcher {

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

}  // namespace velk::shell::gtk::launcher
