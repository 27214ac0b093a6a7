// The bridge script: run at the start of every top-frame document of the main window. On game
// server pages it turns window.open, VelkaritheDesktop.openExternal and clicks on links meant for a
// new tab into a navigation to the sentinel URL, which the navigation filter hands to the user's
// browser.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace velk::app {

// True when `text` can be spliced into a double-quoted script string as it is: printable ASCII
// without the double quote or the backslash, so it can neither end the string nor escape from it.
[[nodiscard]] constexpr bool is_plain_script_text(std::string_view text) {
  for (const char c : text) {
    if (c < 0x20 || c > 0x7E || c == '"' || c == '\\') {
      return false;
    }
  }
  return true;
}

// The script text with its two insertion points filled: the game server origin text, compared with
// location.origin, and the sentinel host. Either value must be plain script text, else an error.
[[nodiscard]] result<std::string> bridge_script(std::string_view server_origin,
                                                std::string_view sentinel_host);

}  // namespace velk::app
