/*
 * Picks one of four fixed texts: the function called settles what happened to the page, the
 * language tag settles English or Spanish.
 */
#include "shell/crash_notice.h"

#include "shell/languages.h"

namespace velk::shell {

namespace {

// The views point at string literals, which last as long as the program, so returned copies stay
// valid.
constexpr crash_notice ENGLISH{
    "The game page stopped working several times in a row, so it was not loaded again.",
    "Retry",
};
constexpr crash_notice SPANISH{
    "La página del juego dejó de funcionar varias veces seguidas, así que no se volvió a cargar.",
    "Reintentar",
};

constexpr crash_notice ENGLISH_UNRESPONSIVE{
    "The game page is not responding. You can wait for it or reload it.",
    "Reload",
};
constexpr crash_notice SPANISH_UNRESPONSIVE{
    "La página del juego no responde. Podés esperarla o volver a cargarla.",
    "Recargar",
};

}  // namespace

crash_notice crash_notice_for(std::string_view language) {
  return speaks_spanish(language) ? SPANISH : ENGLISH;
}

crash_notice unresponsive_notice_for(std::string_view language) {
  // For "es-AR" the button reads "Recargar", for "en-US" "Reload".
  return speaks_spanish(language) ? SPANISH_UNRESPONSIVE : ENGLISH_UNRESPONSIVE;
}

}  // namespace velk::shell
