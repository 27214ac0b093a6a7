// What a window says when it stopped loading a page again whose web process kept ending, in the
// start page's two languages.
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

}  // namespace velk::shell
