#include "main/deep_link.h"

#include <cstddef>
#include <cstdint>

#include "base/text.h"
#include "velk/manifest_config.h"

namespace velk::app {

std::optional<std::string> find_deep_link(std::span<const std::string> args) {
  for (const std::string& arg : args) {
    if (arg.starts_with(DEEP_LINK_PREFIX) && velk::text::is_utf8(arg)) {
      return arg;
    }
  }
  return std::nullopt;
}

std::optional<url::url> deep_link_target(std::string_view link) {
  if (!link.starts_with(AUTH_PREFIX)) {
    return std::nullopt;
  }
  const std::size_t mark = link.find('?');
  const std::string_view query =
      mark == std::string_view::npos ? std::string_view{} : link.substr(mark + 1);
  // The query is handed on as it came: the parser encodes what a query may not hold raw and leaves
  // existing escapes alone; a "#" in it starts the fragment.
  std::string text(config::SERVER);
  text += "/?";
  text += query;
  auto parsed = url::parse(text);
  if (!parsed) {
    return std::nullopt;
  }
  return std::move(parsed).value();
}

}  // namespace velk::app
