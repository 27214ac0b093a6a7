/*
 * Checks the text functions behind the Linux desktop entry and the mimeapps list as plain calls
 * from string to string, with no file touched. The two escaping layers are tested apart, first the
 * quoting of an Exec argument and then the string escapes, and after that together through the
 * Exec line of a whole entry. The last table feeds complete mimeapps texts to with_default_handler
 * and compares the complete result, so a lost or moved line fails just as a wrong handler does.
 */
#include "platform/linux/desktop_entry.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using velk::platform::xdg::desktop_entry;
using velk::platform::xdg::escape_value;
using velk::platform::xdg::quote_exec_arg;
using velk::platform::xdg::with_default_handler;

struct text_row {
  std::string input;
  std::string expected;
};

// An argument without reserved characters comes back bare; one with any is wrapped in double
// quotes, and inside them the double quote, backtick, dollar and backslash also get a backslash.
// So $HOME becomes \$HOME, while the apostrophe in it's only brings on the quotes. A tab stays a
// raw tab at this stage, because escaping it belongs to escape_value.
TEST(exec_quoting, reserved_characters_quote_the_argument) {
  const text_row rows[] = {
      {"/opt/velkarithe/velkarithe", "/opt/velkarithe/velkarithe"},
      {"/usr/lib/velkarithe-2.0.0/bin_x86.64+1,@:=", "/usr/lib/velkarithe-2.0.0/bin_x86.64+1,@:="},
      {"", "\"\""},
      {"/home/a b/velkarithe", "\"/home/a b/velkarithe\""},
      {"/home/a\tb/v", "\"/home/a\tb/v\""},
      {"/home/\"q\"/v", "\"/home/\\\"q\\\"/v\""},
      {"/home/`x`/v", "\"/home/\\`x\\`/v\""},
      {"/home/$HOME/v", "\"/home/\\$HOME/v\""},
      {"/home/a\\b/v", "\"/home/a\\\\b/v\""},
      {"/home/it's/v", "\"/home/it's/v\""},
      {"/home/<a>|&;*?#()~/v", "\"/home/<a>|&;*?#()~/v\""},
      // '%' starts a field code anywhere, quoted or not.
      {"/home/100%/v", "/home/100%%/v"},
      {"/home/100% u/v", "\"/home/100%% u/v\""},
      {"/home/caf\xc3\xa9/v", "/home/caf\xc3\xa9/v"},
  };
  for (const text_row& row : rows) {
    EXPECT_EQ(quote_exec_arg(row.input), row.expected) << row.input;
  }
}

// The second layer gets text that is already quoted: it doubles each backslash and writes newline,
// tab and carriage return as \n, \t and \r, leaving the quotes alone. Two backslashes thus come
// out as four. Without it a raw newline in a path would cut the Exec line in two.
TEST(exec_quoting, string_escapes_apply_on_top) {
  const text_row rows[] = {
      {"\"/a\\\\b\"", "\"/a\\\\\\\\b\""}, {"\"/a\nb\"", "\"/a\\nb\""}, {"\"/a\tb\"", "\"/a\\tb\""},
      {"\"/a\rb\"", "\"/a\\rb\""},        {"/plain", "/plain"},
  };
  for (const text_row& row : rows) {
    EXPECT_EQ(escape_value(row.input), row.expected) << row.input;
  }
}

TEST(desktop_entry, exec_line_for_each_path) {
  const text_row rows[] = {
      {"/opt/velkarithe/velkarithe", "Exec=/opt/velkarithe/velkarithe -- %u\n"},
      {"/tmp/with space/velkarithe", "Exec=\"/tmp/with space/velkarithe\" -- %u\n"},
      // A literal backslash takes four characters: one for the quoting, doubled for the value.
      {"/tmp/back\\slash/v", "Exec=\"/tmp/back\\\\\\\\slash/v\" -- %u\n"},
      {"/tmp/new\nline/v", "Exec=\"/tmp/new\\nline/v\" -- %u\n"},
  };
  for (const text_row& row : rows) {
    const auto entry = desktop_entry(row.input);
    ASSERT_TRUE(entry) << row.input;
    // The newline in front ties the match to the start of a line, so the end of a TryExec= line
    // could not pass for it. It can be relied on because the group header, not Exec, is the
    // entry's first line.
    EXPECT_NE(entry->find("\n" + row.expected), std::string::npos) << *entry;
  }
}

// Without a menu argument the entry is the one hidden from menus, hence NoDisplay=true. The
// compare is exact, so the order of the keys and the final newline count as well.
TEST(desktop_entry, whole_entry) {
  EXPECT_EQ(desktop_entry("/opt/velkarithe/velkarithe"),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=Velkarithe\n"
            "Exec=/opt/velkarithe/velkarithe -- %u\n"
            "MimeType=x-scheme-handler/velkarithe;\n"
            "NoDisplay=true\n"
            "Terminal=false\n"
            "StartupNotify=true\n"
            "PrefersNonDefaultGPU=true\n");
}

// Such a path must give no entry at all, not a damaged one. Besides control characters this covers
// bytes that are not valid UTF-8: ff never occurs in it, and ed a0 80 would encode the surrogate
// U+D800. A newline is still accepted, as the Exec table shows, because the string escapes can
// express it.
TEST(desktop_entry, paths_a_value_cannot_hold) {
  for (const std::string& path :
       {std::string(), std::string("/tmp/\xff/v"), std::string("/tmp/\x01/v"),
        std::string("/tmp/\x7f/v"), std::string("/tmp/\xed\xa0\x80/v")}) {
    EXPECT_EQ(desktop_entry(path), std::nullopt) << path;
  }
}

// Our line goes directly under the first [Default Applications] header, and lines with the same
// key are dropped from every group of that name, with or without spaces around the equals sign.
// The same key under Added or Removed Associations is a different setting and stays. If the group
// is missing it is added at the end after a blank line. Kept lines keep their own endings, so in a
// \r\n file only our line ends in a plain \n, and a last line without a newline does not gain one.
TEST(mimeapps, default_handler_line_and_every_other_line_kept) {
  const std::string ours = "x-scheme-handler/velkarithe=com.velkarithe.app.desktop;\n";
  const text_row rows[] = {
      {"", "[Default Applications]\n" + ours},
      {"[Default Applications]\n", "[Default Applications]\n" + ours},
      {"[Default Applications]", "[Default Applications]\n" + ours},
      {"[Default Applications]\nx-scheme-handler/velkarithe=rival.desktop;\n",
       "[Default Applications]\n" + ours},
      {"[Default Applications]\nx-scheme-handler/velkarithe = rival.desktop\n",
       "[Default Applications]\n" + ours},
      // Already right: unchanged, byte for byte.
      {"[Default Applications]\n" + ours, "[Default Applications]\n" + ours},
      {"[Default Applications]\ntext/html=firefox.desktop\nx-scheme-handler/velkarithe=old;\n"
       "x-scheme-handler/http=firefox.desktop;\n",
       "[Default Applications]\n" + ours +
           "text/html=firefox.desktop\nx-scheme-handler/http=firefox.desktop;\n"},
      {"# my settings\n\n[Added Associations]\nx-scheme-handler/velkarithe=rival.desktop;\n",
       "# my settings\n\n[Added Associations]\nx-scheme-handler/velkarithe=rival.desktop;\n\n"
       "[Default Applications]\n" +
           ours},
      {"[Added Associations]\nimage/png=eog.desktop;\n[Default Applications]\n"
       "x-scheme-handler/velkarithe=rival.desktop;\n[Removed Associations]\n"
       "x-scheme-handler/velkarithe=other.desktop;\n",
       "[Added Associations]\nimage/png=eog.desktop;\n[Default Applications]\n" + ours +
           "[Removed Associations]\nx-scheme-handler/velkarithe=other.desktop;\n"},
      // Keys that only look alike stay.
      {"[Default Applications]\nx-scheme-handler/velkarithe2=a.desktop\n"
       "x-scheme-handler/velkarith=b.desktop\n",
       "[Default Applications]\n" + ours +
           "x-scheme-handler/velkarithe2=a.desktop\nx-scheme-handler/velkarith=b.desktop\n"},
      {"[Default Applications]\r\nx-scheme-handler/velkarithe=rival.desktop\r\nkeep=1\r\n",
       "[Default Applications]\r\n" + ours + "keep=1\r\n"},
      {"[Default Applications]\nkeep=1", "[Default Applications]\n" + ours + "keep=1"},
      {"[Default Applications]\na=1\n[Default Applications]\nx-scheme-handler/velkarithe=b\n",
       "[Default Applications]\n" + ours + "a=1\n[Default Applications]\n"},
      {"garbage without group\n", "garbage without group\n\n[Default Applications]\n" + ours},
  };
  for (const text_row& row : rows) {
    EXPECT_EQ(with_default_handler(row.input), row.expected) << row.input;
  }
}

}  // namespace
