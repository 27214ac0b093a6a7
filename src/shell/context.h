// The application context: the compiled-in manifest that start-up builds once and hands to the
// shell.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/rgba_image.h"

namespace velk::shell {

struct semver {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre_release;
  std::string build;
};

struct package_info {
  std::string name;
  semver version;
  std::string authors;
  std::string description;
  std::string package_name;
};

struct context {
  package_info package;
  std::string identifier;  // names the web view data folder and the single-instance objects
  std::optional<velk::rgba_image> default_window_icon;
  // Security: no content security policy, prototypes left unfrozen, no capability granted. The
  // packed files are reached through velk::assets; the command channel's grant tables are empty.
};

}  // namespace velk::shell
