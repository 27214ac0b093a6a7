// The bridge script: run at the start of every top-frame document of the main window. On game
// server pages it turns window.open, VelkaritheDesktop.openExternal and clicks on links meant for a
// new tab into the sentinel URL, which the navigation filter hands to the user's browser: reached
// by a navigation, or by a message to the host where a navigation would ask the page first.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"
#include "shell/shell.h"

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

// How the script hands an address to the shell. A navigation of the page to the sentinel URL runs
// the page's beforeunload first in engines that ask the page before telling the host (Chromium's
// WebView2 does): there the sentinel URL goes to the host as a page message instead, tagged
// OPEN_MESSAGE_TAG and a line break, which the shell judges as it would judge that navigation,
// and the page stays as it is.
enum class bridge_route { navigation, host_message };
using shell::OPEN_MESSAGE_TAG;

// The script text with its two insertion points filled: the game server origin text, compared with
// location.origin, and the sentinel host. Either value must be plain script text, else an error.
[[nodiscard]] result<std::string> bridge_script(std::string_view server_origin,
                                                std::string_view sentinel_host,
                                                bridge_route route = bridge_route::navigation);

}  // namespace velk::app
