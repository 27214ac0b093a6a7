/*
 * Binds three UTS #46 functions of an ICU common library that is already in the process.
 * loaded_objects() lists the paths of the loaded objects, look_up() takes the first one that
 * version_of() recognises, and the version read from its file name also forms the suffix of the
 * symbol names. A lookup that fails comes back as an error with its reason in words.
 */
#include "url/icu_runtime.h"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <array>
#include <utility>

namespace velk::url::detail::icu {

namespace {

constexpr std::string_view LIBRARY = "libicuuc.so.";

bool all_digits(std::string_view s) {
  // std::all_of is true for an empty range, so without the first test "libicuuc.so." would yield
  // an empty version.
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::optional<std::string> version_of(std::string_view path) {
  const auto slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // substr clamps to the name's length, so a shorter name just compares unequal.
  if (name.substr(0, LIBRARY.size()) != LIBRARY) {
    return std::nullopt;
  }
  const std::string_view numbers = name.substr(LIBRARY.size());
  const std::string_view major = numbers.substr(0, numbers.find('.'));
  if (!all_digits(major)) {
    return std::nullopt;
  }
  return std::string(major);
}

result<functions> look_up(const std::vector<std::string>& loaded) {
  const auto found = std::find_if(loaded.begin(), loaded.end(), [](const std::string& path) {
    return version_of(path).has_value();
  });
  if (found == loaded.end()) {
    return error{"cannot find the system's ICU: no " + std::string(LIBRARY) + "NN is loaded"};
  }
  const std::string& path = *found;
  functions bound{.version = *version_of(path)};
  const std::string which = "ICU " + bound.version + " (" + path + ")";
  // A reference of our own to the loaded library, kept for the life of the process; RTLD_NOLOAD
  // never loads anything new.
  void* handle = ::dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (handle == nullptr) {
    const char* reason = ::dlerror();
    return error{"cannot use " + which + ": " + (reason != nullptr ? reason : "not loaded")};
  }
  const std::array<std::pair<const char*, void**>, 3> wanted{{
      {"uidna_openUTS46", &bound.open_uts46},
      {"uidna_close", &bound.close},
      {"uidna_nameToASCII_UTF8", &bound.name_to_ascii_utf8},
  }};
  // Each slot points into bound, so the loop fills the struct that is returned; one function found
  // under neither name fails the whole lookup.
  for (const auto& [name, slot] : wanted) {
    // Distributions build ICU with its version in every name; a build without it has plain names.
    std::string suffixed = std::string(name) + "_" + bound.version;
    *slot = ::dlsym(handle, suffixed.c_str());
    if (*slot == nullptr) {
      *slot = ::dlsym(handle, name);
    }
    if (*slot == nullptr) {
      return error{which + " lacks " + std::move(suffixed)};
    }
  }
  return bound;
}

std::vector<std::string> loaded_objects() {
  std::vector<std::string> paths;
  ::dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t /*size*/, void* data) {
        // The main program is reported with an empty name, which is no path to match.
        if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0') {
          static_cast<std::vector<std::string>*>(data)->emplace_back(info->dlpi_name);
        }
        // A value other than 0 would end the walk early.
        return 0;
      },
      &paths);
  return paths;
}

}  // namespace velk::url::detail::icu
