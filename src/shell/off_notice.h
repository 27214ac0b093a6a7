// The notice a window shows in place of a game page when the game server cannot be reached: the
// start page's look (logo, name, colours) with its off notice and Retry button, in the start page's
// two languages. Every backend shows this same page.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velk::shell {

struct off_texts {
  std::string_view lang;  // the page's lang attribute
  std::string_view message;
  std::string_view retry;
};

// Spanish when the web view's first language starts with "es" in any case, as the start page
// decides; English otherwise. The start page's own texts.
[[nodiscard]] off_texts off_texts_for(std::string_view language);

// The notice page, made from the start page's document (`start_page`, as packed): the waiting
// indicator and the start script are taken out, the off notice is shown with the texts for
// `language`, a base element makes `base` (the local origin's address ending in "/") the base of
// its relative addresses so that the logo comes from the local origin, and Retry reloads the page
// (which the shell takes for a try of the address the notice stands for). Nothing when the document
// no longer has the parts the notice is made from.
[[nodiscard]] std::optional<std::string> off_notice_page(std::string_view start_page,
                                                         std::string_view language,
                                                         std::string_view base);

}  // namespace velk::shell
