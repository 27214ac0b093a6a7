#include "shell/languages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct row {
  std::vector<std::string> names;
  std::vector<std::string> tags;
};

TEST(languages, tags_from_locale_names) {
  const row rows[] = {
      // As GLib lists them for LANG=es_AR.UTF-8.
      {{"es_AR.UTF-8", "es_AR", "es.UTF-8", "es", "C"}, {"es-AR", "es"}},
      {{"es", "C"}, {"es"}},
      {{"en_US.UTF-8", "en_US", "en.UTF-8", "en", "C"}, {"en-US", "en"}},
      {{"eu", "C"}, {"eu"}},
      {{"C.UTF-8", "C", "C"}, {}},
      {{"POSIX"}, {}},
      {{}, {}},
      {{"sr_RS@latin", "sr_RS", "sr@latin", "sr"}, {"sr-RS", "sr"}},
      {{"es:en"}, {}},  // a colon list is GLib's to split; as one name it is not a language
      {{"de_DE.ISO-8859-1", "de"}, {"de-DE", "de"}},
      {{"_x", "x_", "a__b", "a b", ""}, {}},
      {{"ES_ar"}, {"ES-ar"}},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(velk::shell::language_tags(r.names), r.tags) << testing::PrintToString(r.names);
  }
}

}  // namespace
