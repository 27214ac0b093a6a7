#include "shell/off_notice.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "assets/assets.h"

namespace {

using velk::shell::off_notice_page;
using velk::shell::off_texts_for;

constexpr std::string_view BASE = "velkarithe-app://velkarithe.localhost/";

std::string packed(std::string_view key) {
  const auto bytes = velk::assets::lookup(key);
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// The start page's style sheet, whole.
std::string style_of(const std::string& page) {
  const auto begin = page.find("<style>");
  const auto end = page.find("</style>");
  return begin == std::string::npos || end == std::string::npos ? std::string()
                                                                : page.substr(begin, end - begin);
}

struct row {
  std::string_view language;
  std::string_view lang;
  std::string_view message;
  std::string_view retry;
};

constexpr std::string_view ENGLISH = "The server is off right now. Try again in a moment.";
constexpr std::string_view SPANISH = "El servidor está apagado ahora. Probá de nuevo en un rato.";

const row ROWS[] = {
    {"es", "es", SPANISH, "Reintentar"},     {"es-AR", "es", SPANISH, "Reintentar"},
    {"ES-419", "es", SPANISH, "Reintentar"}, {"en-US", "en", ENGLISH, "Retry"},
    {"eu", "en", ENGLISH, "Retry"},          {"", "en", ENGLISH, "Retry"},
};

TEST(off_notice, texts_are_the_start_pages) {
  const std::string index = packed("/index.html");
  const std::string script = packed("/start.js");
  for (const auto& r : ROWS) {
    const auto texts = off_texts_for(r.language);
    EXPECT_EQ(texts.message, r.message) << r.language;
    EXPECT_EQ(texts.retry, r.retry) << r.language;
    EXPECT_EQ(texts.lang, r.lang) << r.language;
    // Word for word what the start page says in that language.
    const bool spanish = r.lang == "es";
    const std::string& source = spanish ? script : index;
    for (const std::string_view text : {r.message, r.retry}) {
      const std::string whole =
          spanish ? "\"" + std::string(text) + "\"" : ">" + std::string(text) + "<";
      EXPECT_NE(source.find(whole), std::string::npos) << r.language << ": " << text;
    }
  }
}

TEST(off_notice, page_is_the_start_page_showing_its_off_notice) {
  const std::string index = packed("/index.html");
  ASSERT_FALSE(index.empty());
  for (const auto& r : ROWS) {
    const auto page = off_notice_page(index, r.language, BASE);
    ASSERT_TRUE(page) << r.language;
    EXPECT_EQ(style_of(*page), style_of(index)) << r.language;
    for (const std::string& part : {
             "<html lang=\"" + std::string(r.lang) + "\">",
             "<base href=\"" + std::string(BASE) + "\">",
             std::string("<img src=\"icon.png\" alt=\"\">\n<h1>Velkarithe</h1>\n<div id=\"off\">"),
             "<p id=\"msg\">" + std::string(r.message) + "</p>",
             "<button id=\"retry\">" + std::string(r.retry) + "</button>",
             std::string("location.reload()"),
         }) {
      EXPECT_NE(page->find(part), std::string::npos) << r.language << ": " << part;
    }
    for (const std::string_view gone : {"id=\"wait\"", "class=\"dot\"", "start.js", "hidden\">"}) {
      EXPECT_EQ(page->find(gone), std::string::npos) << r.language << ": " << gone;
    }
  }
}

TEST(off_notice, base_is_escaped) {
  const auto page = off_notice_page(packed("/index.html"), "en", "x:/\"><script>");
  ASSERT_TRUE(page);
  EXPECT_NE(page->find("<base href=\"x:/&quot;&gt;&lt;script&gt;\">"), std::string::npos);
}

// A document without the parts the notice is made from gives no notice rather than a broken one.
TEST(off_notice, incomplete_documents) {
  const std::string index = packed("/index.html");
  auto without = [&index](std::string_view part) {
    std::string copy = index;
    copy.erase(copy.find(part), part.size());
    return copy;
  };
  for (const std::string& document :
       {std::string(), without("<div id=\"wait\">"), without("<script src=\"start.js\"></script>"),
        without(" class=\"hidden\""), without(">Retry<"), without("<meta charset=\"utf-8\">"),
        without(ENGLISH)}) {
    EXPECT_EQ(off_notice_page(document, "en", BASE), std::nullopt);
  }
}

}  // namespace
