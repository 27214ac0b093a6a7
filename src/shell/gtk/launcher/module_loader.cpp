// Finds the shell module at its fixed place relative to the executable, the same in the build tree
// and in the package (VELK_SHELL_MODULE, set by CMake), through /proc/self/exe alone: no search
// path and no environment variable decides which code the running instance loads.
#include <dlfcn.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include "shell/gtk/launcher/launch.h"
#include "velk/manifest_config.h"

namespace velk::shell::gtk::launcher {
namespace {

const module_calls* loaded = nullptr;

// The folder of the running executable; empty when the kernel cannot say.
std::string executable_dir() {
  std::vector<char> buffer(4096);
  while (buffer.size() <= std::size_t{1} << 20U) {
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) {
      return {};
    }
    if (static_cast<std::size_t>(length) < buffer.size()) {
      const std::string path(buffer.data(), static_cast<std::size_t>(length));
      const auto slash = path.rfind('/');
      return slash == std::string::npos ? std::string{} : path.substr(0, slash);
    }
    buffer.resize(buffer.size() * 2);
  }
  return {};
}

}  // namespace

result<const module_calls*> load_module() {
  if (loaded != nullptr) {
    return loaded;
  }
  const std::string dir = executable_dir();
  if (dir.empty()) {
    return error{"cannot find the window shell: the executable's path is unknown"};
  }
  const std::string path = dir + "/" + VELK_SHELL_MODULE;
  // Every symbol bound now, so that a broken installation fails here and not in the middle of a
  // run.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = ::dlerror();
    return error{"cannot load the window shell: " + std::string(reason != nullptr ? reason : path)};
  }
  void* entry = ::dlsym(handle, MODULE_ENTRY);
  const module_calls* calls =
      entry != nullptr ? reinterpret_cast<module_entry>(entry)() : nullptr;  // NOLINT
  // Both sides pass C++ objects as they are: a module of another version (an upgrade between this
  // launch's start and here) is refused.
  if (calls == nullptr || std::string_view(calls->version) != config::VERSION) {
    return error{"the window shell " + path + " is not the one built with this program"};
  }
  loaded = calls;
  return loaded;
}

const module_calls& loaded_module() {
  return *loaded;
}

}  // namespace velk::shell::gtk::launcher
