/*
 * Builds the notice by editing a copy of the start page: one block is cut out, then six literal
 * strings are swapped in turn, and the first one not found makes the whole result nothing. The
 * literals must match the page byte for byte, so a change to its markup or English wording needs
 * the same change here. The message, the button label and the base address pass through escaped()
 * on their way in.
 */
#include "shell/off_notice.h"

namespace velk::shell {

namespace {

// The message doubles as the text searched for in the page, even when the notice is in English.
constexpr off_texts ENGLISH{"en", "The server is off right now. Try again in a moment.", "Retry"};
constexpr off_texts SPANISH{"es", "El servidor está apagado ahora. Probá de nuevo en un rato.",
                            "Reintentar"};

// The parts of the start page's document that the notice changes.
constexpr std::string_view ROOT = "<html lang=\"en\">";
constexpr std::string_view CHARSET = "<meta charset=\"utf-8\">";
constexpr std::string_view WAIT = "<div id=\"wait\">";
// The newline is part of the match: a div closed in the middle of a line does not end the waiting
// block.
constexpr std::string_view DIV_END = "</div>\n";
constexpr std::string_view OFF = "<div id=\"off\" class=\"hidden\">";
constexpr std::string_view RETRY = ">Retry</button>";
constexpr std::string_view SCRIPT = "<script src=\"start.js\"></script>";
// Retry reloads the notice; the shell takes a reload of the notice for a try of the address it
// stands for.
constexpr std::string_view RETRY_SCRIPT =
    "<script>document.getElementById(\"retry\").onclick = () => location.reload();</script>";

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Looks at each input character once, so the ampersands it writes are not escaped again. Bytes
// outside ASCII pass unchanged, which keeps the Spanish accents whole.
std::string escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

// Replaces the first `from` at or after `at`; false when there is none.
bool replace(std::string& page, std::string_view from, std::string_view to,
             std::string::size_type at = 0) {
  const auto found = page.find(from, at);
  if (found == std::string::npos) {
    return false;
  }
  page.replace(found, from.size(), to);
  return true;
}

}  // namespace

off_texts off_texts_for(std::string_view language) {
  // The size test guards the two index reads, so an empty or one-letter language is English; "ES"
  // and "es-AR" are both Spanish.
  const bool spanish =
      language.size() >= 2 && lower(language[0]) == 'e' && lower(language[1]) == 's';
  return spanish ? SPANISH : ENGLISH;
}

std::optional<std::string> off_notice_page(std::string_view start_page, std::string_view language,
                                           std::string_view base) {
  const off_texts texts = off_texts_for(language);
  std::string page(start_page);
  const auto wait = page.find(WAIT);
  // A missing start hands its npos on, so the one test below covers both searches.
  const auto wait_end = wait == std::string::npos ? wait : page.find(DIV_END, wait);
  if (wait_end == std::string::npos) {
    return std::nullopt;
  }
  // The length runs through the end of the closing tag's line: a block at 100 whose closing tag is
  // at 140 loses 47 characters.
  page.erase(wait, wait_end + DIV_END.size() - wait);
  const bool whole =
      replace(page, ROOT, "<html lang=\"" + std::string(texts.lang) + "\">") &&
      replace(page, CHARSET, std::string(CHARSET) + "\n<base href=\"" + escaped(base) + "\">") &&
      replace(page, OFF, "<div id=\"off\">") &&
      replace(page, ENGLISH.message, escaped(texts.message)) &&
      replace(page, RETRY, ">" + escaped(texts.retry) + "</button>") &&
      replace(page, SCRIPT, RETRY_SCRIPT);
  if (!whole) {
    return std::nullopt;
  }
  return page;
}

}  // namespace velk::shell
