/*
 * Returns the href of the parsed address, not the text as requested, so an address that does not
 * parse yields nothing.
 */
#include "shell/new_window.h"

#include "url/url.h"

namespace velk::shell {

std::optional<std::string> new_window_address(std::string_view requested, bool by_user) {
  if (!by_user) {
    return std::nullopt;  // a script or a timer
  }
  const auto target = url::parse(requested);
  if (!target || (target->scheme != "http" && target->scheme != "https")) {
    return std::nullopt;
  }
  return target->href();
}

}  // namespace velk::shell
