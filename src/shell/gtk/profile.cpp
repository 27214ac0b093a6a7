#include "shell/gtk/profile.h"

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace velk::shell::gtk {

namespace {

constexpr mode_t PRIVATE = 0700;

}  // namespace

profile_folder make_private_folder(const std::string& path) {
  profile_folder folder;
  if (path.empty()) {
    folder.problem = "the system names no such folder";
    return folder;
  }
  // Parents made here are the player's own XDG folders, which are private too.
  if (g_mkdir_with_parents(path.c_str(), PRIVATE) != 0) {
    folder.problem = std::strerror(errno);
    return folder;
  }
  struct stat status {};
  if (stat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
    folder.problem = "not a folder";
    return folder;
  }
  folder.usable = true;
  // Only the owner can change the mode; another user's folder is left as it is.
  if ((status.st_mode & 077) != 0 && status.st_uid == getuid()) {
    (void)chmod(path.c_str(), status.st_mode & PRIVATE);
  }
  folder.writable = access(path.c_str(), W_OK) == 0;
  return folder;
}

}  // namespace velk::shell::gtk
