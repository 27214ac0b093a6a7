/*
 * Picks the wording of three window notices by language: each function asks speaks_spanish once
 * and returns one of two compile-time constants, so any language it does not accept gets English.
 * The views point at string literals, so a returned notice stays valid for the whole run.
 */
#include "shell/crash_notice.h"

#include "shell/languages.h"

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

constexpr crash_notice ENGLISH_UNRESPONSIVE{
    "The game page is not responding. You can wait for it or reload it.",
    "Reload",
};
// The Spanish texts address the player as "vos" (Podés, Copiá, pegala); new wording should keep
// that form.
constexpr crash_notice SPANISH_UNRESPONSIVE{
    "La página del juego no responde. Podés esperarla o volver a cargarla.",
    "Recargar",
};

// The message ends in a colon because the address is shown right after it.
constexpr open_failed_notice ENGLISH_OPEN_FAILED{
    "Your browser could not be opened. Copy this address and paste it into your browser:",
    "Copy address",
};
constexpr open_failed_notice SPANISH_OPEN_FAILED{
    "No se pudo abrir tu navegador. Copiá esta dirección y pegala en tu navegador:",
    "Copiar dirección",
};

}  // namespace

crash_notice crash_notice_for(std::string_view language) {
  return speaks_spanish(language) ? SPANISH : ENGLISH;
}

crash_notice unresponsive_notice_for(std::string_view language) {
  return speaks_spanish(language) ? SPANISH_UNRESPONSIVE : ENGLISH_UNRESPONSIVE;
}

open_failed_notice open_failed_notice_for(std::string_view language) {
  return speaks_spanish(language) ? SPANISH_OPEN_FAILED : ENGLISH_OPEN_FAILED;
}

}  // namespace velk::shell
