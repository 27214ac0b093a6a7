// The web view's languages on desktops that describe them as POSIX locale names (Linux): the
// user's language list turned into the BCP 47 tags that pages see in navigator.languages.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velk::shell {

// Used when the desktop names no language (the "C" or "POSIX" locale, or nothing at all).
inline constexpr std::string_view DEFAULT_LANGUAGE = "en-US";

// "es_AR.UTF-8" gives "es-AR", "sr_RS@latin" gives "sr-RS"; "C" and "POSIX" give nothing, and so
// does a name with characters other than letters, digits, "_" and "-" before its encoding. Tags
// keep their order, each once.
[[nodiscard]] std::vector<std::string> language_tags(std::span<const std::string> locale_names);

// Whether the shell's own texts are Spanish for the web view's first language (what pages see as
// navigator.language), decided as the start page decides it: the tag starts with "es", in any
// case. English otherwise.
[[nodiscard]] bool speaks_spanish(std::string_view language);

}  // namespace velk::shell
