/*
 * Checks the texts shown when the game page crashes, stops responding or cannot open a browser, by
 * passing language tags to three velk::shell functions. Each test walks a table of rows and
 * compares the message and the button label exactly, so a change of wording must be made here too.
 * Tags starting with "es" in either case expect Spanish; the others, the empty one included,
 * expect English.
 */
#include "shell/crash_notice.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

struct row {
  std::string_view language;
  std::string_view message;
  std::string_view retry;
};

constexpr std::string_view ENGLISH =
    "The game page stopped working several times in a row, so it was not loaded again.";
constexpr std::string_view SPANISH =
    "La página del juego dejó de funcionar varias veces seguidas, así que no se volvió a cargar.";

// The same choice as the start page's: navigator.language lower-cased starts with "es".
TEST(crash_notice, language) {
  // "eu" and "e" guard the edges of the prefix match: one shares just the first letter with "es",
  // the other is shorter than the prefix. "ES-ar" fails if the tag is not lower-cased first.
  const row rows[] = {
      {"es", SPANISH, "Reintentar"},    {"es-AR", SPANISH, "Reintentar"},
      {"ES-ar", SPANISH, "Reintentar"}, {"en-US", ENGLISH, "Retry"},
      {"eu", ENGLISH, "Retry"},         {"e", ENGLISH, "Retry"},
      {"", ENGLISH, "Retry"},           {"pt-BR", ENGLISH, "Retry"},
  };
  for (const auto& r : rows) {
    const auto notice = velk::shell::crash_notice_for(r.language);
    EXPECT_EQ(notice.message, r.message) << r.language;
    EXPECT_EQ(notice.retry, r.retry) << r.language;
  }
}

TEST(crash_notice, unresponsive_page) {
  const row rows[] = {
      {"es-AR", "La página del juego no responde. Podés esperarla o volver a cargarla.",
       "Recargar"},
      {"en-US", "The game page is not responding. You can wait for it or reload it.", "Reload"},
      {"", "The game page is not responding. You can wait for it or reload it.", "Reload"},
  };
  for (const auto& r : rows) {
    const auto notice = velk::shell::unresponsive_notice_for(r.language);
    EXPECT_EQ(notice.message, r.message) << r.language;
    EXPECT_EQ(notice.retry, r.retry) << r.language;
  }
}

TEST(crash_notice, open_failed) {
  constexpr std::string_view ENGLISH_OPEN =
      "Your browser could not be opened. Copy this address and paste it into your browser:";
  constexpr std::string_view SPANISH_OPEN =
      "No se pudo abrir tu navegador. Copiá esta dirección y pegala en tu navegador:";
  const row rows[] = {
      {"es", SPANISH_OPEN, "Copiar dirección"},
      {"ES-mx", SPANISH_OPEN, "Copiar dirección"},
      {"en-GB", ENGLISH_OPEN, "Copy address"},
      {"", ENGLISH_OPEN, "Copy address"},
  };
  for (const auto& r : rows) {
    const auto notice = velk::shell::open_failed_notice_for(r.language);
    EXPECT_EQ(notice.message, r.message) << r.language;
    // This notice has a copy button in place of a retry one, so the row's retry column holds the
    // copy label here.
    EXPECT_EQ(notice.copy, r.retry) << r.language;
  }
}

}  // namespace
