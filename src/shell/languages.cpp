/*
 * Turns POSIX locale names into distinct language tags in the order given, dropping whole a name
 * it cannot convert, and tests a tag for Spanish by its first two letters.
 */
#include "shell/languages.h"

#include <algorithm>

#include "base/text.h"

namespace velk::shell {

namespace {

bool is_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

bool speaks_spanish(std::string_view language) {
  return language.size() >= 2 && text::ascii_lower(language[0]) == 'e' &&
         text::ascii_lower(language[1]) == 's';
}

std::vector<std::string> language_tags(std::span<const std::string> locale_names) {
  std::vector<std::string> tags;
  for (const std::string& name : locale_names) {
    std::string_view base = name;
    base = base.substr(0, base.find_first_of(".@"));
    if (base.empty() || base == "C" || base == "POSIX") {
      continue;
    }
    std::string tag;
    // A valid name starts with a letter or digit, which the loop pushes first, so the tag.back()
    // check after the loop never reads an empty tag.
    bool valid = is_alnum(base.front());
    for (const char c : base) {
      if (is_alnum(c)) {
        tag.push_back(c);
      } else if ((c == '_' || c == '-') && !tag.empty() && tag.back() != '-') {
        tag.push_back('-');
      } else {
        valid = false;
      }
    }
    if (!valid || tag.back() == '-') {
      continue;
    }
    // Compared after conversion: es_AR.UTF-8 and es_AR@euro leave a single es-AR.
    if (std::find(tags.begin(), tags.end(), tag) == tags.end()) {
      tags.push_back(std::move(tag));
    }
  }
  return tags;
}

}  // namespace velk::shell
