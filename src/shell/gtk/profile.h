// The web view's profile on disk: the engine's data and cache folders, private to the player. The
// engine makes what it needs inside them with the process's umask (022 on most desktops), so the
// folders themselves keep other local users out: 0700, made so before the engine opens them, and
// tightened where an earlier version left them open.
#pragma once

#include <string>

namespace velk::shell::gtk {

struct profile_folder {
  bool usable = false;    // it exists as a folder (made here if it did not)
  bool writable = false;  // what the engine stores there is kept
  std::string problem;    // why not usable, in the system's words
};

[[nodiscard]] profile_folder make_private_folder(const std::string& path);

}  // namespace velk::shell::gtk
