#include "platform/utf16.h"

#include <gtest/gtest.h>

#include <string>

namespace velk::platform {
namespace {

struct utf16_row {
  std::u16string utf16;
  std::string utf8;
};

TEST(utf16, well_formed_text_round_trips) {
  const utf16_row rows[] = {
      {u"", ""},
      {u"velkarithe://auth?code=1", "velkarithe://auth?code=1"},
      {u"C:\\Program Files\\Velkarithe\\velkarithe.exe",
       "C:\\Program Files\\Velkarithe\\velkarithe.exe"},
      {u"\u00e9\u00f1", "\xc3\xa9\xc3\xb1"},
      {u"\u20ac\uffff", "\xe2\x82\xac\xef\xbf\xbf"},
      {u"\U0001F600", "\xf0\x9f\x98\x80"},
      {u"\U0010FFFF", "\xf4\x8f\xbf\xbf"},
      {std::u16string(1, u'\0'), std::string(1, '\0')},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(to_utf8(row.utf16), row.utf8);
    EXPECT_EQ(to_utf16(row.utf8), row.utf16);
    EXPECT_TRUE(is_well_formed(row.utf16));
  }
}

TEST(utf16, lone_surrogates_become_replacement_characters) {
  const utf16_row rows[] = {
      {std::u16string{0xD800}, "\xef\xbf\xbd"},
      {std::u16string{0xDC00}, "\xef\xbf\xbd"},
      {std::u16string{u'a', 0xD83D, u'b'},
       "a\xef\xbf\xbd"
       "b"},
      {std::u16string{0xDE00, 0xD83D}, "\xef\xbf\xbd\xef\xbf\xbd"},
      {std::u16string{0xD83D, 0xD83D, 0xDE00}, "\xef\xbf\xbd\xf0\x9f\x98\x80"},
      {std::u16string{u'x', 0xDBFF}, "x\xef\xbf\xbd"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(to_utf8(row.utf16), row.utf8);
    EXPECT_FALSE(is_well_formed(row.utf16));
  }
}

TEST(utf16, invalid_utf8_becomes_one_replacement_per_maximal_subpart) {
  const utf16_row rows[] = {
      {u"\ufffd", "\x80"},
      {u"\ufffd\ufffd", "\xc0\xaf"},  // overlong lead byte
      {u"\ufffdA",
       "\xe2\x82"
       "A"},                                              // truncated, next byte kept
      {u"\ufffd", "\xe2\x82"},                            // truncated at the end
      {u"\ufffd\ufffd\ufffd", "\xed\xa0\x80"},            // encoded surrogate
      {u"\ufffd\ufffd\ufffd\ufffd", "\xf4\x90\x80\x80"},  // above U+10FFFF
      {u"\ufffd", "\xff"},
      {u"a\ufffdb",
       "a\xf0\x9f\x98"
       "b"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(to_utf16(row.utf8), row.utf16) << row.utf8;
  }
}

}  // namespace
}  // namespace velk::platform
