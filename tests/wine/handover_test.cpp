/*
 * Checks how a launch, its arguments and working directory, is encoded to bytes and decoded again.
 * Expected bytes come from small helpers that build a payload without the encoder, so a mistake
 * shared by encoder and decoder still shows. The tests cover round trips, the exact layout,
 * arguments that are not valid UTF-8, and refusals on both sides. The refusal tables also fix
 * which error is reported, so the order of the decoder's checks matters to them.
 */
#include "platform/handover.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace velk::platform {
namespace {

using bytes = std::vector<std::uint8_t>;

// Writes the low byte first: 0x01020304 becomes 04 03 02 01.
void put_u32(bytes& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) {
    out.push_back(static_cast<std::uint8_t>(value >> shift));
  }
}

// The length in front counts UTF-16 units, not bytes, and no terminator follows. For example,
// u"C:" gives 02 00 00 00 43 00 3A 00.
void put_units(bytes& out, std::u16string_view units) {
  put_u32(out, static_cast<std::uint32_t>(units.size()));
  for (const char16_t unit : units) {
    out.push_back(static_cast<std::uint8_t>(unit & 0xFFU));
    out.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
}

// A payload written by hand, independently of the encoder.
bytes payload(std::uint32_t version, std::uint32_t count,
              const std::vector<std::u16string>& texts) {
  // The count is written as given and not taken from the texts, which lets a test claim more or
  // fewer arguments than follow. The working directory is the last text and is not counted, so a
  // valid payload has count + 1 texts.
  bytes out = {'V', 'K', 'H', 'O'};
  put_u32(out, version);
  put_u32(out, count);
  for (const auto& text : texts) {
    put_units(out, text);
  }
  return out;
}

// The rows include empty arguments in the middle, an empty directory and a character outside the
// basic plane, which takes two UTF-16 units, so a length counted in characters would not survive.
TEST(handover, launches_round_trip_exactly) {
  const handover rows[] = {
      {{"C:\\v.exe"}, "C:\\"},
      {{"C:\\v.exe", "velkarithe://auth?code=\xc3\xa9\xe6\x97\xa5&x=\"y\""}, "D:\\games"},
      {{"C:\\v.exe", "", "", "last"}, ""},
      {{"C:\\Program Files\\v.exe", "\xf0\x9f\x98\x80", "-- --x"}, "C:\\Users\\\xc3\xb1"},
  };
  for (const auto& row : rows) {
    const auto encoded = encode_handover(row);
    ASSERT_TRUE(encoded.has_value());
    const auto decoded = decode_handover(*encoded);
    ASSERT_TRUE(decoded.has_value()) << decoded.error_message();
    EXPECT_EQ(decoded->args, row.args);
    EXPECT_EQ(decoded->cwd, row.cwd);
  }
}

// A round trip alone would pass if both sides agreed on a wrong layout. Here the three UTF-8 bytes
// of the argument must become two units, with version 1 and count 1 in front.
TEST(handover, encoding_is_the_documented_layout) {
  const auto encoded = encode_handover({{"a\xc3\xa9"}, "C:"});
  ASSERT_TRUE(encoded.has_value());
  EXPECT_EQ(*encoded, payload(1, 1, {u"a\u00e9", u"C:"}));
}

TEST(handover, arguments_that_are_not_text_arrive_as_they_were_sent) {
  // Each byte that is not valid UTF-8 travels as 0xDC00 plus its value: FF becomes DCFF, and ED A0
  // 80 becomes DCED DCA0 DC80. The directory gets no such escape, so its lone C3 turns into U+FFFD
  // and cannot be recovered.
  const auto encoded = encode_handover({{"a\xff", "\xed\xa0\x80"}, "\xc3"});
  ASSERT_TRUE(encoded.has_value());
  // The directory is repaired; the arguments travel as lone surrogates and stay not UTF-8.
  EXPECT_EQ(*encoded, payload(1, 2,
                              {std::u16string{u'a', 0xDCFF}, std::u16string{0xDCED, 0xDCA0, 0xDC80},
                               u"\ufffd"}));
  const auto decoded = decode_handover(*encoded);
  ASSERT_TRUE(decoded.has_value()) << decoded.error_message();
  EXPECT_EQ(decoded->args, (std::vector<std::string>{"a\xff", "\xed\xa0\x80"}));
  EXPECT_EQ(decoded->cwd, "\xef\xbf\xbd");
  // A lone surrogate from another sender arrives in its generalized UTF-8 form.
  const auto other = decode_handover(payload(1, 1, {std::u16string{u'a', 0xD800}, u"b"}));
  ASSERT_TRUE(other.has_value()) << other.error_message();
  // D800 is not one of the escaped bytes, so it is written as the three bytes ED A0 80, the same
  // bytes that the escaped argument above decodes to.
  EXPECT_EQ(other->args, std::vector<std::string>{"a\xed\xa0\x80"});
}

TEST(handover, malformed_payloads_are_refused) {
  // Two arguments and the directory; several of the bad inputs below are this payload with one
  // change.
  const bytes good = payload(1, 2, {u"C:\\v.exe", u"velkarithe://auth?x", u"C:\\"});
  bytes trailing = good;
  trailing.push_back(0);
  // This cuts the last UTF-16 unit in half: the directory's length still says three units, but
  // only five bytes are left.
  bytes truncated(good.begin(), good.end() - 1);
  bytes bad_magic = good;
  bad_magic[0] = 'X';
  bytes huge = good;
  // The added zeros would also count as trailing bytes, so the expected "too large" shows that the
  // size is checked before that.
  huge.resize(HANDOVER_MAX_BYTES + 1);
  bytes long_length = payload(1, 1, {u"x"});
  // The appended number stands where the directory's length belongs, with no text behind it.
  put_u32(long_length, 0xFFFFFFFF);

  const struct {
    const char* name;
    bytes input;
    const char* reason;
  } rows[] = {
      {"empty", {}, "not a handover"},
      {"magic only", {'V', 'K', 'H', 'O'}, "unknown version"},
      {"wrong magic", bad_magic, "not a handover"},
      {"version 0", payload(0, 1, {u"a", u"b"}), "unknown version"},
      {"version 2", payload(2, 1, {u"a", u"b"}), "unknown version"},
      {"no arguments", payload(1, 0, {u"b"}), "argument count out of range"},
      {"too many arguments", payload(1, HANDOVER_MAX_ARGS + 1, {}), "argument count out of range"},
      {"count without texts", payload(1, 3, {u"a"}), "text length out of range"},
      {"no working directory", payload(1, 1, {u"a"}), "text length out of range"},
      {"length past the end", long_length, "text length out of range"},
      {"truncated text", truncated, "truncated"},
      {"trailing byte", trailing, "trailing bytes"},
      {"over the size bound", huge, "too large"},
      {"lone high surrogate in the directory", payload(1, 1, {u"a", std::u16string{u'b', 0xD800}}),
       "malformed text"},
      {"lone low surrogate in the directory", payload(1, 1, {u"a", std::u16string{0xDC00}}),
       "malformed text"},
      {"reversed pair in the directory", payload(1, 1, {u"a", std::u16string{0xDE00, 0xD83D}}),
       "malformed text"},
      {"embedded NUL", payload(1, 1, {std::u16string{u'a', 0, u'b'}, u"c"}), "malformed text"},
  };
  // If the unchanged payload were refused as well, the refusals derived from it would prove
  // nothing.
  ASSERT_TRUE(decode_handover(good).has_value());
  for (const auto& row : rows) {
    const auto decoded = decode_handover(row.input);
    ASSERT_FALSE(decoded.has_value()) << row.name;
    // The reason is compared too, so a row that is refused by a different check than the intended
    // one fails.
    EXPECT_EQ(decoded.error_message(), row.reason) << row.name;
  }
}

// The cuts fall inside the header, inside length fields and between the two bytes of a unit. The
// full size is left out, since that payload is valid.
TEST(handover, every_prefix_of_a_good_payload_is_refused) {
  const auto encoded = encode_handover({{"C:\\v.exe", "velkarithe://auth?\xc3\xa9"}, "C:\\"});
  ASSERT_TRUE(encoded.has_value());
  for (std::size_t size = 0; size < encoded->size(); ++size) {
    EXPECT_FALSE(decode_handover(std::span(encoded->data(), size)).has_value()) << size;
  }
}

// The three cases are no argument at all, one text a single unit over its limit, and one argument
// too many. The letter 'a' is one byte and one unit, so the string length equals the unit count.
TEST(handover, launches_too_large_to_send_are_refused_by_the_encoder) {
  EXPECT_FALSE(encode_handover({{}, "C:\\"}).has_value());
  EXPECT_FALSE(encode_handover({{std::string(HANDOVER_MAX_TEXT_UNITS + 1, 'a')}, ""}).has_value());
  EXPECT_FALSE(
      encode_handover({std::vector<std::string>(HANDOVER_MAX_ARGS + 1, "a"), ""}).has_value());
}

}  // namespace
}  // namespace velk::platform
