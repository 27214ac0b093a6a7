#include "shell/crash_notice.h"

namespace velk::shell {

namespace {

constexpr crash_notice ENGLISH{
    "The game page stopped working several times in a row, so it was not loaded again.",
    "Retry",
};
constexpr crash_notice SPANISH{
    "La página del juego dejó de funcionar varias veces seguidas, así que no se volvió a cargar.",
    "Reintentar",
};

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

crash_notice crash_notice_for(std::string_view language) {
  const bool spanish =
      language.size() >= 2 && lower(language[0]) == 'e' && lower(language[1]) == 's';
  return spanish ? SPANISH : ENGLISH;
}

}  // namespace velk::shell
