/*
 * Checks the conversions between UTF-16 and UTF-8 against tables that hold both forms of one text
 * per row. The plain pair must round-trip well-formed text and put U+FFFD in place of broken
 * parts. The other conversions keep broken parts: one writes a lone surrogate as three bytes that
 * are not valid UTF-8, the escaped pair carries bytes through UTF-16 and back. The validity checks
 * of both forms are compared with each other along the way.
 */
#include "platform/utf16.h"

#include <gtest/gtest.h>

#include <string>

#include "base/text.h"

namespace velk::platform {
namespace {

struct utf16_row {
  std::u16string utf16;
  std::string utf8;
};

TEST(utf16, well_formed_text_round_trips) {
  // Covers UTF-8 lengths of one to four bytes, with both ends of the surrogate-pair range near the
  // bottom. The null character is built with an explicit length because a plain literal would end
  // at it.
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
  // In the row D83D D83D DE00 the first unit is replaced alone, and the second still pairs with
  // DE00 to give U+1F600.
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
  // E2 82 is a valid start of a longer sequence, so both bytes share one replacement. After ED the
  // next byte may not exceed 9F, so ED A0 80 gives three.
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

TEST(utf16, arguments_keep_lone_surrogates_ill_formed) {
  const utf16_row rows[] = {
      {u"velkarithe://auth?a", "velkarithe://auth?a"},
      {u"\U0001F600\u00e9", "\xf0\x9f\x98\x80\xc3\xa9"},
      {std::u16string{u'x', 0xD800}, "x\xed\xa0\x80"},
      {std::u16string{0xDC00, u'y'}, "\xed\xb0\x80y"},
      {std::u16string{0xDE00, 0xD83D}, "\xed\xb8\x80\xed\xa0\xbd"},
      {std::u16string{0xD83D, 0xD83D, 0xDE00}, "\xed\xa0\xbd\xf0\x9f\x98\x80"},
  };
  for (const auto& row : rows) {
    const std::string utf8 = to_utf8_keeping_errors(row.utf16);
    EXPECT_EQ(utf8, row.utf8);
    // Keeping a surrogate must leave the text detectably invalid, so UTF-8 validity has to follow
    // UTF-16 validity.
    EXPECT_EQ(text::is_utf8(utf8), is_well_formed(row.utf16)) << row.utf8;
  }
}

TEST(utf16, escaped_text_round_trips_any_bytes) {
  const utf16_row rows[] = {
      {u"", ""},
      {u"caf\u00e9\U0001F600", "caf\xc3\xa9\xf0\x9f\x98\x80"},
      {std::u16string{u'a', 0xDCFF}, "a\xff"},
      {std::u16string{0xDCC0, 0xDCAF}, "\xc0\xaf"},
      {std::u16string{0xDCE2, 0xDC82, u'A'},
       "\xe2\x82"
       "A"},
      // The generalized form of a surrogate, as the Windows reader gives it: three escapes, which
      // never pair.
      {std::u16string{0xDCED, 0xDCA0, 0xDC80, 0xDCED, 0xDCB0, 0xDC80}, "\xed\xa0\x80\xed\xb0\x80"},
      {std::u16string{0xDCF4, 0xDC90, 0xDC80, 0xDC80}, "\xf4\x90\x80\x80"},
  };
  for (const auto& row : rows) {
    // A byte outside valid UTF-8 becomes 0xDC00 plus its value, so FF becomes DCFF.
    const std::u16string escaped = to_escaped_utf16(row.utf8);
    EXPECT_EQ(escaped, row.utf16) << row.utf8;
    EXPECT_EQ(is_well_formed(escaped), text::is_utf8(row.utf8)) << row.utf8;
    EXPECT_EQ(from_escaped_utf16(escaped), row.utf8) << row.utf8;
  }
  // Other lone surrogates, which only another sender writes, stay ill-formed.
  EXPECT_EQ(from_escaped_utf16(std::u16string{0xD800, u'a', 0xDC7F}),
            "\xed\xa0\x80"
            "a\xed\xb1\xbf");
}

}  // namespace
}  // namespace velk::platform
