// The run-time lookup of the system's ICU: which file names count, and what a process without a
// usable ICU is told (the client's start-up passes this message on).
#include "url/icu_runtime.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "url/url.h"

namespace velk::url::detail::icu {
namespace {

// The last path component alone counts: it must start with "libicuuc.so." and go on with a number,
// of which the part before the next dot is taken, so "76.1" gives "76". A directory with a
// matching name does not count.
TEST(icu_runtime, version_from_the_file_name) {
  const struct {
    const char* path;
    std::optional<std::string> version;
  } cases[] = {
      {"/usr/lib/x86_64-linux-gnu/libicuuc.so.72", "72"},
      {"/usr/lib/x86_64-linux-gnu/libicuuc.so.76.1", "76"},
      {"libicuuc.so.74", "74"},
      {"/usr/lib/x86_64-linux-gnu/libicuuc.so", std::nullopt},
      {"/usr/lib/x86_64-linux-gnu/libicui18n.so.72", std::nullopt},
      {"/usr/lib/libicuuc.so.x1", std::nullopt},
      {"/opt/libicuuc.so.72/libc.so.6", std::nullopt},
      {"/usr/lib/mylibicuuc.so.72", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(version_of(c.path), c.version) << c.path;
  }
}

// look_up works on the list of paths it is given, so a made-up list stands for a process without
// ICU.
TEST(icu_runtime, no_icu_loaded_is_a_clear_error) {
  const auto none = look_up({"/lib/x86_64-linux-gnu/libc.so.6", "/usr/lib/libglib-2.0.so.0"});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error_message(), "cannot find the system's ICU: no libicuuc.so.NN is loaded");
}

TEST(icu_runtime, an_icu_not_loaded_is_not_loaded_now) {
  const auto absent = look_up({"/nonexistent/libicuuc.so.99"});
  // rfind from position 0 is a test for a prefix. The text after the colon is left open and shown
  // when the check fails.
  ASSERT_FALSE(absent);
  EXPECT_EQ(absent.error_message().rfind("cannot use ICU 99 (/nonexistent/libicuuc.so.99): ", 0),
            0U)
      << absent.error_message();
}

TEST(icu_runtime, the_loaded_icu_is_bound_by_its_version) {
  const auto bound = look_up(loaded_objects());
  ASSERT_TRUE(bound) << bound.error_message();
  EXPECT_NE(bound->open_uts46, nullptr);
  EXPECT_NE(bound->close, nullptr);
  EXPECT_NE(bound->name_to_ascii_utf8, nullptr);
  EXPECT_TRUE(idna_ready());
  // The non-ASCII host takes the lookup through to a real conversion. The literal is split because
  // "\xBC" followed by "c" would be read as one longer hex escape.
  const auto parsed = parse(
      "https://B\xC3\xBC"
      "cher.example/");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->host, "xn--bcher-kva.example");
}

}  // namespace
}  // namespace velk::url::detail::icu
