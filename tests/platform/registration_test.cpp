// The registration as a launch runs it: real files under private XDG folders.
#include "platform/registration.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/linux/desktop_entry.h"

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string and raises no error, so a missing file
// shows up as a mismatch in the caller's compare.
std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Each test gets its own folder tree, and the two XDG variables point into it, so
// register_url_scheme works on real files without touching the user's settings. The data and
// config folders are only named here, not created: the first launch must cope without them, and
// the other tests put a folder or a plain file in their place.
class registration : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "velk-reg-XXXXXX").string();
    // mkdtemp writes the chosen name over the X characters in place, so it needs a writable
    // buffer, and root_ can be taken from it only after the call.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    data_ = root_ / "data";
    config_ = root_ / "config";
    ::setenv("XDG_DATA_HOME", data_.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
  }
  // One test takes the write permission off the data folder, and remove_all cannot empty a folder
  // it may not write to, so the owner's rights are put back first. The data folder may not exist,
  // which is why that call takes an error code instead of throwing.
  void TearDown() override {
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add);
    std::error_code ignored;
    fs::permissions(data_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(root_, ignored);
  }
  fs::path entry() const { return data_ / "applications" / "com.velkarithe.app.desktop"; }
  fs::path mimeapps() const { return config_ / "mimeapps.list"; }

  fs::path root_, data_, config_;
};

TEST_F(registration, first_launch_writes_entry_and_default) {
  velk::platform::register_url_scheme();
  // The entry names the running program, which here is the test binary, so the expected text has
  // to be built at run time from the target of /proc/self/exe.
  const auto expected =
      velk::platform::xdg::desktop_entry(fs::read_symlink("/proc/self/exe").string());
  ASSERT_TRUE(expected);
  EXPECT_EQ(slurp(entry()), *expected);
  EXPECT_EQ(slurp(mimeapps()),
            "[Default Applications]\nx-scheme-handler/velkarithe=com.velkarithe.app.desktop;\n");
  // Nothing else is left behind in the folders (no temporary files).
  EXPECT_EQ(std::distance(fs::directory_iterator(data_ / "applications"), {}), 1);
  EXPECT_EQ(std::distance(fs::directory_iterator(config_), {}), 1);
}

// Another program holds both the entry's file name and the default handler. The entry is replaced,
// but in mimeapps.list only the handler line changes.
TEST_F(registration, rival_entry_and_other_lines) {
  fs::create_directories(data_ / "applications");
  fs::create_directories(config_);
  std::ofstream(entry()) << "[Desktop Entry]\nType=Application\nName=Rival\nExec=/bin/rival %u\n";
  std::ofstream(mimeapps())
      << "[Added Associations]\ntext/plain=gedit.desktop;\n\n"
         "[Default Applications]\nx-scheme-handler/velkarithe=rival.desktop;\n"
         "x-scheme-handler/http=firefox.desktop;\n";
  // A newly created file usually gets wider permissions than 0600, so a rewrite that did not carry
  // the old ones over would show.
  fs::permissions(mimeapps(), fs::perms(0600));
  velk::platform::register_url_scheme();
  EXPECT_NE(slurp(entry()).find("Name=Velkarithe\n"), std::string::npos);
  EXPECT_EQ(slurp(mimeapps()),
            "[Added Associations]\ntext/plain=gedit.desktop;\n\n"
            "[Default Applications]\nx-scheme-handler/velkarithe=com.velkarithe.app.desktop;\n"
            "x-scheme-handler/http=firefox.desktop;\n");
  // The user's permissions on the file are kept.
  EXPECT_EQ(fs::status(mimeapps()).permissions() & fs::perms::mask, fs::perms(0600));
}

// The write has to land in the link's target. Renaming a new file over the path would leave a
// plain file there and the target unchanged.
TEST_F(registration, linked_mimeapps_stays_a_link) {
  fs::create_directories(config_);
  const fs::path real = root_ / "dotfiles-mimeapps.list";
  std::ofstream(real) << "[Default Applications]\ntext/html=firefox.desktop\n";
  fs::create_symlink(real, mimeapps());
  velk::platform::register_url_scheme();
  EXPECT_TRUE(fs::is_symlink(mimeapps()));
  EXPECT_EQ(slurp(real),
            "[Default Applications]\nx-scheme-handler/velkarithe=com.velkarithe.app.desktop;\n"
            "text/html=firefox.desktop\n");
}

TEST_F(registration, read_only_folders_fail_silently) {
  if (::geteuid() == 0) {
    GTEST_SKIP() << "root writes through folder permissions";
  }
  fs::create_directories(data_);
  // With 0500 the owner can still list and enter the folder but create nothing in it, so the
  // applications folder cannot be made.
  fs::permissions(data_, fs::perms(0500));
  velk::platform::register_url_scheme();  // returns; nothing to see
  EXPECT_FALSE(fs::exists(entry()));
}

TEST_F(registration, unusable_folders_fail_silently) {
  // A file where the folder should be: nothing can be created, and nothing is thrown or printed.
  std::ofstream(data_) << "not a folder";
  std::ofstream(config_) << "not a folder";
  velk::platform::register_url_scheme();
  EXPECT_EQ(slurp(data_), "not a folder");
  EXPECT_EQ(slurp(config_), "not a folder");
}

}  // namespace
