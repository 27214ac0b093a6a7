/*
 * Checks the two decisions taken about a download: whether it may be offered at all, and under
 * what file name. The first test feeds facts about the page, the file and the request to
 * may_offer_download along with the game's origin; the second feeds raw suggested names to
 * safe_download_name and compares the results byte for byte. Both are tables, so a new case is a
 * new row, and a failure prints the row's description or input.
 */
#include "shell/downloads.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace {

using velk::shell::download_facts;
using velk::shell::MAX_DOWNLOAD_NAME_BYTES;
using velk::shell::may_offer_download;
using velk::shell::safe_download_name;

constexpr std::string_view GAME = "https://play.example:8443";
constexpr std::string_view PAGE = "https://play.example:8443/game/lobby";
constexpr std::string_view FILE = "https://play.example:8443/file?id=1";
constexpr std::string_view FOREIGN = "https://ads.example/frame";

// The rows fill facts in this order: page address, file address, user activation, "document" or
// "iframe" if given, and referrer.
struct judged {
  const char* what;
  download_facts facts;
  bool offered;
};

TEST(downloads, offered_only_for_the_users_own_in_the_game_page) {
  const auto game = velk::url::parse(GAME)->origin();
  const std::optional<std::string_view> none;
  const std::optional<std::string_view> document = "document";
  // Many refused rows change one fact of an accepted one: "a script" is "a click on a link" with
  // the activation flag off. The file's own origin does not decide when the referrer is the
  // game's, hence the accepted cdn.example row. Blob rows have no referrer, so the origin inside
  // the blob: address has to speak for the request.
  const judged rows[] = {
      {"a click on a link", {PAGE, FILE, true, document, PAGE}, true},
      {"a click on <a download>", {PAGE, FILE, true, none, PAGE}, true},
      {"a button saving a Blob",
       {PAGE, "blob:https://play.example:8443/5e1", true, none, none},
       true},
      {"referrer cut to the origin",
       {PAGE, FILE, true, document, "https://play.example:8443/"},
       true},
      {"a file on another origin", {PAGE, "https://cdn.example/f", true, document, PAGE}, true},
      // No user activation.
      {"a script", {PAGE, FILE, false, document, PAGE}, false},
      {"a script's Blob", {PAGE, "blob:https://play.example:8443/5e1", false, none, none}, false},
      // Not the main frame on the game origin.
      {"a subframe's navigation", {PAGE, FILE, true, "iframe", PAGE}, false},
      {"a foreign frame's navigation", {PAGE, FILE, true, "iframe", FOREIGN}, false},
      {"a foreign frame's <a download>",
       {PAGE, "https://ads.example/f", true, none, FOREIGN},
       false},
      {"a foreign frame moving the top",
       {PAGE, FILE, true, document, "https://ads.example/"},
       false},
      {"a foreign frame's Blob", {PAGE, "blob:https://ads.example/5e1", true, none, none}, false},
      {"the start page",
       {"velkarithe-app://velkarithe.localhost/index.html", FILE, true, document,
        "velkarithe-app://velkarithe.localhost/index.html"},
       false},
      {"a page on another port", {"https://play.example/", FILE, true, document, PAGE}, false},
      {"an http page", {"http://play.example:8443/", FILE, true, document, PAGE}, false},
      // What the engine cannot vouch for.
      {"no referrer", {PAGE, FILE, true, document, none}, false},
      {"an empty referrer", {PAGE, FILE, true, document, ""}, false},
      {"a data: address", {PAGE, "data:text/plain,x", true, none, none}, false},
      {"an unparsable address", {PAGE, "https://[x/", true, document, PAGE}, false},
      {"a file: address", {PAGE, "file:///etc/passwd", true, none, PAGE}, false},
      {"an empty page", {"", FILE, true, document, PAGE}, false},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(may_offer_download(r.facts, game), r.offered) << r.what;
  }
  // The same facts as the first accepted row, so the refusal can come just from the game origin,
  // which is default-constructed here.
  EXPECT_FALSE(may_offer_download({PAGE, FILE, true, document, PAGE}, velk::url::origin{}))
      << "an opaque game origin";
}

// Owning strings, since some names are computed and one holds a NUL byte, which needs an explicit
// length to survive.
struct row {
  std::string suggested;
  std::string offered;
};

TEST(downloads, names_made_safe) {
  const std::string long_stem(300, 'a');
  // 300 bytes in two-byte characters, so a cut at an odd offset would split one.
  const std::string long_utf8 = [] {
    std::string text;
    for (int i = 0; i < 150; ++i) {
      text += "\xC3\xA9";  // é, two bytes
    }
    return text;
  }();
  // The results fix an order of steps. Separators become "_" and leading dots go: "../../.bashrc"
  // gives ".._.._.bashrc", then "_.._.bashrc". Invisible characters go before leading dots, or
  // U+2066 would shield the dot behind it. Each bad byte gives its own "_". In the last row "x",
  // the cap less 6 bytes and ".txt" make one byte less than the cap, as half an é may not fill it.
  // Literals are split after some \x escapes because a following hex letter such as "b" would be
  // read as part of the escape.
  const row rows[] = {
      {"report.pdf", "report.pdf"},
      {"save game 1.json", "save game 1.json"},
      {"Ñandú.txt", "Ñandú.txt"},
      // Never a path.
      {"../x", "_x"},
      {"../../.bashrc", "_.._.bashrc"},
      {"a/b\\c", "a_b_c"},
      {"/etc/passwd", "_etc_passwd"},
      {"C:\\Windows\\x.exe", "C:_Windows_x.exe"},
      // Never hidden, never "." or "..".
      {".profile", "profile"},
      {"...x", "x"},
      {" . .x", "x"},
      {".", "download"},
      {"..", "download"},
      {"", "download"},
      {"   ", "download"},
      {"x  ", "x"},
      {"a.b.", "a.b."},
      // Control and invisible characters go.
      {std::string("a\0b", 3), "ab"},
      {"a\nb\rc\td\x1B"
       "e\x7F",
       "abcde"},
      {"a\xC2\x85"
       "b",
       "ab"},                                        // U+0085, a C1 control
      {"photo\xE2\x80\xAEgpj.exe", "photogpj.exe"},  // U+202E right-to-left override
      {"a\xE2\x80\x8B"
       "b\xEF\xBB\xBF",
       "ab"},                   // zero-width space, byte-order mark
      {"\xE2\x81\xA6.x", "x"},  // U+2066 before a leading dot
      // Bytes that are not UTF-8 become "_".
      {"a\xFF"
       "b",
       "a_b"},
      {"\xC0\xAF", "__"},         // an overlong "/"
      {"\xED\xA0\x80x", "___x"},  // a surrogate
      {"\xE2\x82", "__"},         // cut short
      // Long names are cut, the extension kept.
      {long_stem + ".png", std::string(MAX_DOWNLOAD_NAME_BYTES - 4, 'a') + ".png"},
      {long_stem, std::string(MAX_DOWNLOAD_NAME_BYTES, 'a')},
      {long_stem + "." + std::string(40, 'b'), long_stem.substr(0, MAX_DOWNLOAD_NAME_BYTES)},
      {long_utf8, long_utf8.substr(0, MAX_DOWNLOAD_NAME_BYTES)},
      {"x" + long_utf8 + ".txt", "x" + long_utf8.substr(0, MAX_DOWNLOAD_NAME_BYTES - 6) + ".txt"},
  };
  for (const auto& r : rows) {
    const std::string offered = safe_download_name(r.suggested);
    EXPECT_EQ(offered, r.offered) << testing::PrintToString(r.suggested);
    // The cap counts bytes, not characters, and is checked on each row, not just the long ones.
    EXPECT_LE(offered.size(), MAX_DOWNLOAD_NAME_BYTES);
  }
}

}  // namespace
