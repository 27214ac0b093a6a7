/*
 * Checks the version parser and the package information that the program reports about itself. A
 * table of version texts goes through parse_version, and each row says whether the text is
 * accepted and, if so, which numbers and labels come out. A second test pins what
 * package_information returns, so a change of the name, version or description has to be made here
 * as well.
 */
#include "main/package.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "velk/manifest_config.h"

namespace {

struct version_row {
  const char* text;
  bool ok;
  std::uint64_t major, minor, patch;
  const char* pre_release;
  const char* build;
};

// In an accepted text the first hyphen ahead of any plus starts the pre-release label and the plus
// starts the build label: "1.2.3-rc-1+exp.sha.5114f85" gives "rc-1" and "exp.sha.5114f85".
// Rejected rows hold zeros and empty labels that are not compared.
constexpr version_row ROWS[] = {
    {"2.0.0", true, 2, 0, 0, "", ""},
    {"0.0.0", true, 0, 0, 0, "", ""},
    {"10.20.30", true, 10, 20, 30, "", ""},
    {"1.2.3-beta.1", true, 1, 2, 3, "beta.1", ""},
    {"1.2.3+build.7", true, 1, 2, 3, "", "build.7"},
    {"1.2.3-rc-1+exp.sha.5114f85", true, 1, 2, 3, "rc-1", "exp.sha.5114f85"},
    {"1.2.3+b-1", true, 1, 2, 3, "", "b-1"},  // a "-" inside the build label is no pre-release
    {"18446744073709551615.0.0", true, 18446744073709551615ULL, 0, 0, "", ""},
    {"18446744073709551616.0.0", false, 0, 0, 0, "", ""},  // one past 64 bits
    {"", false, 0, 0, 0, "", ""},
    {"2", false, 0, 0, 0, "", ""},
    {"2.0", false, 0, 0, 0, "", ""},
    {"2.0.0.0", false, 0, 0, 0, "", ""},
    {"2..0", false, 0, 0, 0, "", ""},
    {"02.0.0", false, 0, 0, 0, "", ""},
    {"2.0.0-", false, 0, 0, 0, "", ""},
    {"2.0.0+", false, 0, 0, 0, "", ""},
    {"2.0.0-a..b", false, 0, 0, 0, "", ""},
    {"2.0.0-a b", false, 0, 0, 0, "", ""},
    {"v2.0.0", false, 0, 0, 0, "", ""},
    {"2.0.x", false, 0, 0, 0, "", ""},
    {"-1.0.0", false, 0, 0, 0, "", ""},
    {" 2.0.0", false, 0, 0, 0, "", ""},
};

TEST(package, version_table) {
  for (const auto& row : ROWS) {
    SCOPED_TRACE(row.text);
    const auto parsed = velk::app::parse_version(row.text);
    // This has to be an ASSERT, because the checks below read through parsed and need a value
    // there.
    ASSERT_EQ(parsed.has_value(), row.ok) << (parsed ? "" : parsed.error_message());
    if (!row.ok) {
      EXPECT_FALSE(parsed.error_message().empty());
      continue;
    }
    EXPECT_EQ(parsed->major, row.major);
    EXPECT_EQ(parsed->minor, row.minor);
    EXPECT_EQ(parsed->patch, row.patch);
    EXPECT_EQ(parsed->pre_release, row.pre_release);
    EXPECT_EQ(parsed->build, row.build);
  }
}

TEST(package, information_from_the_identity) {
  const auto info = velk::app::package_information();
  ASSERT_TRUE(info.has_value()) << info.error_message();
  EXPECT_EQ(info->name, "Velkarithe");
  EXPECT_EQ(info->version.major, 2U);
  EXPECT_EQ(info->version.minor, 0U);
  EXPECT_EQ(info->version.patch, 0U);
  EXPECT_EQ(info->version.pre_release, "");
  EXPECT_EQ(info->version.build, "");
  EXPECT_EQ(info->authors, "");
  EXPECT_EQ(info->description, "Velkarithe for Windows");
  EXPECT_EQ(info->package_name, "velkarithe");
  EXPECT_EQ(velk::config::IDENTIFIER, "com.velkarithe.app");
}

}  // namespace
