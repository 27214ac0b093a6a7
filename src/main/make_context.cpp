/*
 * Assembles the application context from the compiled-in identity and the platform's default icon;
 * a version text that does not parse is the one failure it returns.
 */
#include "main/make_context.h"

#include <string>

#include "main/package.h"
#include "platform/window_icon.h"
#include "velk/manifest_config.h"

namespace velk::app {

result<shell::context> make_context() {
  auto package = package_information();
  if (!package) {
    return package.failure();
  }
  shell::context context;
  context.package = std::move(*package);
  context.identifier = std::string(config::IDENTIFIER);
  context.default_window_icon = platform::default_window_icon();
  return context;
}

}  // namespace velk::app
