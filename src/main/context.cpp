/*
 * Builds the shell context, giving up with the package step's error message before the identifier
 * or icon is touched.
 */
#include "main/context.h"

#include <string>

#include "main/package.h"
#include "velk/manifest_config.h"

#if defined(_WIN32)
#include "platform/window_icon.h"
#endif

namespace velk::app {

result<shell::context> make_context() {
  auto package = package_information();
  if (!package) {
    return error{package.error_message()};
  }
  shell::context context;
  context.package = std::move(*package);
  context.identifier = std::string(config::IDENTIFIER);
#if defined(_WIN32)
  context.default_window_icon = platform::default_window_icon();
#else
  // Decoding failure leaves the icon empty and does not fail the context.
  context.default_window_icon = packed_window_icon();
#endif
  return context;
}

}  // namespace velk::app
