// What a window says when it stopped loading a page again whose web process kept ending, when the
// page stopped answering, or when an address could not be opened in the browser, in the start
// page's two languages.
#pragma once

#include <string_view>

namespace velk::shell {

struct crash_notice {
  std::string_view message;
  std::string_view retry;
};

// Spanish when the web view's first language (what pages see as navigator.language) is Spanish,
// decided as the start page decides it: the tag starts with "es", in any case. English otherwise.
[[nodiscard]] crash_notice crash_notice_for(std::string_view language);

// What a window says when its page has not answered for a while (its web process is busy): the
// player may wait, which is the default, or reload the page with the button. Languages as above.
[[nodiscard]] crash_notice unresponsive_notice_for(std::string_view language);

// What a window says when the desktop could not open an address in the player's browser (no
// browser is set, or it would not start): the address follows the message, for the player to copy
// into a browser by hand, with a button that copies it. Languages as above.
struct open_failed_notice {
  std::string_view message;
  std::string_view copy;
};
[[nodiscard]] open_failed_notice open_failed_notice_for(std::string_view language);

}  // namespace velk::shell
