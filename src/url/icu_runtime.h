// ICU's UTS #46 functions, found at run time in the process rather than linked.
//
// Every distribution release ships its own ICU (libicuuc.so.72 on Debian 12, .76 on Debian 13), and
// ICU puts that version into every exported name (uidna_openUTS46_72), so a program linked against
// one release's ICU runs on that release alone. The web engine links the system's ICU, so in the
// window shell it is already loaded: the library's file name gives the suffix, and the functions
// are looked up by name. The URL parser then reads hosts with the very code the engine uses.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace velk::url::detail::icu {

// The functions the conversion needs, bound to one loaded ICU. Their C types are ICU's own, which
// are the same in every version; here they are kept opaque so that no ICU header leaks out.
struct functions {
  std::string version;  // "72"
  void* open_uts46 = nullptr;
  void* close = nullptr;
  void* name_to_ascii_utf8 = nullptr;
};

// The major version in the file name of ICU's common library: "/usr/lib/libicuuc.so.76" and
// "libicuuc.so.76.1" give "76"; any other name gives nothing.
[[nodiscard]] std::optional<std::string> version_of(std::string_view path);

// Binds the functions of the first of `loaded` (paths of objects already in the process) that is
// ICU's common library. The error says what is missing.
[[nodiscard]] result<functions> look_up(const std::vector<std::string>& loaded);

// The paths of every object loaded in this process, in load order.
[[nodiscard]] std::vector<std::string> loaded_objects();

}  // namespace velk::url::detail::icu
