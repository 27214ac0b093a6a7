// Linux: the current user's desktop entry for the identifier and the default handler for the scheme
// in mimeapps.list, rewritten at every launch with the running executable's path. Every failure is
// silent: start-up goes on whatever happens here.
#include "platform/registration.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/desktop_entry.h"

namespace velk::platform {
namespace {

// The running executable. A path that no longer names this very file (the binary was replaced or
// deleted while running) is not registered.
std::optional<std::string> executable_path() {
  std::vector<char> buffer(4096);
  for (;;) {
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) {
      return std::nullopt;
    }
    if (static_cast<std::size_t>(length) < buffer.size()) {
      std::string path(buffer.data(), static_cast<std::size_t>(length));
      struct stat self {};
      struct stat named {};
      if (::stat("/proc/self/exe", &self) != 0 || ::stat(path.c_str(), &named) != 0 ||
          self.st_dev != named.st_dev || self.st_ino != named.st_ino) {
        return std::nullopt;
      }
      return path;
    }
    if (buffer.size() >= 1U << 20U) {
      return std::nullopt;
    }
    buffer.resize(buffer.size() * 2);
  }
}

std::optional<std::string> home_dir() {
  const char* home = std::getenv("HOME");  // NOLINT(concurrency-mt-unsafe): start-up, one thread
  if (home != nullptr && home[0] == '/') {
    return std::string(home);
  }
  const struct passwd* entry = ::getpwuid(::getuid());  // NOLINT(concurrency-mt-unsafe)
  if (entry != nullptr && entry->pw_dir != nullptr && entry->pw_dir[0] == '/') {
    return std::string(entry->pw_dir);
  }
  return std::nullopt;
}

// An XDG base folder: the variable when it holds an absolute path, otherwise the default under
// home.
std::optional<std::string> base_dir(const char* variable, std::string_view fallback) {
  const char* value = std::getenv(variable);  // NOLINT(concurrency-mt-unsafe)
  if (value != nullptr && value[0] == '/') {
    return std::string(value);
  }
  auto home = home_dir();
  if (!home) {
    return std::nullopt;
  }
  return *home + "/" + std::string(fallback);
}

// Creates the folder and its missing parents, private to the user as the XDG folders should be.
bool make_dirs(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) {
    return S_ISDIR(info.st_mode);
  }
  const std::size_t slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !make_dirs(path.substr(0, slash))) {
    return false;
  }
  return ::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

bool write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// Replaces the file in one step: readers, and launches writing at the same moment, see either the
// old or a complete new file, never a torn one.
void replace_file(std::string dir, std::string name, std::string_view text) {
  // A file kept as a link elsewhere (a dotfiles folder) is replaced where it really lives, so the
  // link survives.
  if (char* real = ::realpath((dir + "/" + name).c_str(), nullptr)) {
    const std::string resolved(real);
    std::free(real);  // NOLINT(cppcoreguidelines-no-malloc): realpath's buffer
    const std::size_t slash = resolved.find_last_of('/');
    dir = resolved.substr(0, slash);
    name = resolved.substr(slash + 1);
  }
  const std::string path = dir + "/" + name;
  std::string temp = dir + "/." + name + ".XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    return;
  }
  struct stat old {};
  const mode_t mode = ::stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
  const bool ok = ::fchmod(fd, mode) == 0 && write_all(fd, text) && ::fsync(fd) == 0;
  if (::close(fd) != 0 || !ok || ::rename(temp.c_str(), path.c_str()) != 0) {
    ::unlink(temp.c_str());
  }
}

std::optional<std::string> read_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return errno == ENOENT ? std::optional<std::string>(std::string()) : std::nullopt;
  }
  std::string text;
  char chunk[8192];
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (got == 0) {
      break;
    }
    text.append(chunk, static_cast<std::size_t>(got));
    // No real mimeapps.list comes near this; a larger file is left alone rather than held.
    if (text.size() > (8U << 20U)) {
      ::close(fd);
      return std::nullopt;
    }
  }
  ::close(fd);
  return text;
}

// The installed package's menu entry: a file of the same name in a system data folder
// ($XDG_DATA_DIRS, by default /usr/local/share and /usr/share). The user's own folder does not
// count, even when it is listed there too.
bool installed_entry_exists(const std::string& data_home) {
  const char* dirs = std::getenv("XDG_DATA_DIRS");  // NOLINT(concurrency-mt-unsafe)
  const std::string_view list =
      dirs != nullptr && dirs[0] != '\0' ? dirs : "/usr/local/share/:/usr/share/";
  for (std::size_t at = 0; at <= list.size();) {
    std::size_t end = list.find(':', at);
    end = end == std::string_view::npos ? list.size() : end;
    std::string dir(list.substr(at, end - at));
    at = end + 1;
    while (dir.size() > 1 && dir.back() == '/') {
      dir.pop_back();
    }
    if (dir.empty() || dir[0] != '/' || dir == data_home) {
      continue;
    }
    struct stat info {};
    if (::stat((dir + "/applications/" + std::string(xdg::DESKTOP_FILE)).c_str(), &info) == 0 &&
        S_ISREG(info.st_mode)) {
      return true;
    }
  }
  return false;
}

}  // namespace

void register_url_scheme() {
  const auto exe = executable_path();
  if (!exe) {
    return;
  }
  const auto data_home = base_dir("XDG_DATA_HOME", ".local/share");
  if (!data_home) {
    return;
  }
  // The user's entry hides an installed one of the same name: it then keeps the menu entry.
  const auto entry =
      xdg::desktop_entry(*exe, installed_entry_exists(*data_home) ? xdg::menu_presence::shown
                                                                  : xdg::menu_presence::hidden);
  if (!entry) {
    return;
  }
  const std::string applications = *data_home + "/applications";
  if (make_dirs(applications)) {
    // An entry that already says exactly this is left as it is, as mimeapps.list is below: a later
    // launch then does not wait on the disk for a write that changes nothing.
    const std::string name(xdg::DESKTOP_FILE);
    if (read_file(applications + "/" + name) != *entry) {
      replace_file(applications, name, *entry);
    }
  }

  const auto config_home = base_dir("XDG_CONFIG_HOME", ".config");
  if (!config_home || !make_dirs(*config_home)) {
    return;
  }
  const std::string mimeapps = *config_home + "/mimeapps.list";
  // An unreadable file is left as it is: rewriting it from nothing would lose the user's lines.
  const auto current = read_file(mimeapps);
  if (!current) {
    return;
  }
  const std::string updated = xdg::with_default_handler(*current);
  // It names no path, so an unchanged file is not rewritten; that keeps other programs' edits to it
  // from racing with every launch.
  if (updated != *current) {
    replace_file(*config_home, "mimeapps.list", updated);
  }
}

}  // namespace velk::platform
