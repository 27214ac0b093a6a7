// The installed menu entry and the user's entry that every launch writes are one application to the
// desktop: same file name, and when the installed one exists the user's one carries its menu fields
// (a user's entry hides a system entry of the same name), so the menu entry neither doubles nor
// disappears.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/linux/desktop_entry.h"
#include "platform/registration.h"

namespace {

namespace fs = std::filesystem;
using velk::platform::xdg::desktop_entry;
using velk::platform::xdg::menu_presence;

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    out.push_back(line);
  }
  return out;
}

fs::path packaged_entry() {
  return fs::path(VELK_PACKAGING_DIR) / "linux" / "com.velkarithe.app.desktop";
}

TEST(package_entry, user_entry_matches_installed_entry_line_for_line) {
  const auto installed = lines(slurp(packaged_entry()));
  const auto user = desktop_entry("/usr/bin/velkarithe", menu_presence::shown);
  ASSERT_TRUE(user);
  const auto written = lines(*user);
  ASSERT_EQ(written.size(), installed.size());
  for (std::size_t i = 0; i < installed.size(); ++i) {
    // Only the program's path differs: the package names it through PATH, a launch by its own path.
    if (installed[i].starts_with("Exec=")) {
      EXPECT_EQ(installed[i], "Exec=velkarithe -- %u");
      EXPECT_EQ(written[i], "Exec=/usr/bin/velkarithe -- %u");
    } else if (installed[i].starts_with("TryExec=")) {
      EXPECT_EQ(installed[i], "TryExec=velkarithe");
      EXPECT_EQ(written[i], "TryExec=/usr/bin/velkarithe");
    } else {
      EXPECT_EQ(written[i], installed[i]) << "line " << i + 1;
    }
  }
}

TEST(package_entry, every_entry_prefers_the_strong_gpu) {
  const auto installed = lines(slurp(packaged_entry()));
  EXPECT_NE(std::find(installed.begin(), installed.end(), "PrefersNonDefaultGPU=true"),
            installed.end());
  for (const auto menu : {menu_presence::shown, menu_presence::hidden}) {
    const auto written = desktop_entry("/usr/bin/velkarithe", menu);
    ASSERT_TRUE(written);
    EXPECT_NE(written->find("\nPrefersNonDefaultGPU=true\n"), std::string::npos);
  }
}

TEST(package_entry, hidden_entry_is_the_plain_one) {
  EXPECT_EQ(desktop_entry("/opt/v/velkarithe", menu_presence::hidden),
            desktop_entry("/opt/v/velkarithe"));
  EXPECT_NE(desktop_entry("/opt/v/velkarithe")->find("NoDisplay=true\n"), std::string::npos);
}

TEST(package_entry, shown_entry_quotes_paths_and_refuses_what_the_hidden_one_refuses) {
  const auto spaced = desktop_entry("/opt/my games/velkarithe", menu_presence::shown);
  ASSERT_TRUE(spaced);
  EXPECT_NE(spaced->find("Exec=\"/opt/my games/velkarithe\" -- %u\n"), std::string::npos);
  EXPECT_NE(spaced->find("TryExec=/opt/my games/velkarithe\n"), std::string::npos);
  EXPECT_EQ(spaced->find("NoDisplay"), std::string::npos);
  for (const char* bad : {"", "/opt/a\x01b", "/opt/\xff"}) {
    EXPECT_EQ(desktop_entry(bad, menu_presence::shown), std::nullopt) << bad;
  }
}

// The real registration under private XDG folders, with and without an installed entry.
class package_registration : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "velk-pkg-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    fs::create_directories(root_ / "system" / "applications");
    fs::create_directories(root_ / "empty");
  }
  void TearDown() override {
    ::unsetenv("XDG_DATA_DIRS");
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  std::string user_entry() const {
    return slurp(root_ / "data" / "applications" / "com.velkarithe.app.desktop");
  }
  static std::string self() { return fs::read_symlink("/proc/self/exe").string(); }

  fs::path root_;
};

TEST_F(package_registration, shown_when_a_system_folder_holds_the_entry) {
  fs::copy_file(packaged_entry(), root_ / "system" / "applications" / "com.velkarithe.app.desktop");
  const std::string dirs = (root_ / "empty").string() + ":" + (root_ / "system").string() + "/";
  ::setenv("XDG_DATA_DIRS", dirs.c_str(), 1);
  velk::platform::register_url_scheme();
  EXPECT_EQ(user_entry(), desktop_entry(self(), menu_presence::shown));
  EXPECT_EQ(slurp(root_ / "config" / "mimeapps.list"),
            "[Default Applications]\nx-scheme-handler/velkarithe=com.velkarithe.app.desktop;\n");
}

TEST_F(package_registration, hidden_without_one) {
  ::setenv("XDG_DATA_DIRS", (root_ / "empty").c_str(), 1);
  velk::platform::register_url_scheme();
  EXPECT_EQ(user_entry(), desktop_entry(self(), menu_presence::hidden));
}

TEST_F(package_registration, the_users_own_folder_is_not_a_system_one) {
  // The entry written by an earlier launch must not count as installed when the user's folder is
  // listed among the system ones (some sessions list it there).
  fs::create_directories(root_ / "data" / "applications");
  std::ofstream(root_ / "data" / "applications" / "com.velkarithe.app.desktop")
      << "[Desktop Entry]\n";
  ::setenv("XDG_DATA_DIRS", (root_ / "data").c_str(), 1);
  velk::platform::register_url_scheme();
  EXPECT_EQ(user_entry(), desktop_entry(self(), menu_presence::hidden));
}

}  // namespace
