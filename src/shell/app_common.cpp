// The parts of the application that both backends share. The backend's state (VELK_SHELL_STATE,
// set by CMake) gives each window is_open() and close().
#include <cstdio>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "shell/shell.h"
#include "shell/state_common.h"
#include VELK_SHELL_STATE

namespace velk::shell {

std::string window::label() const {
  return state_->label;
}

// Windows are tried in list order and the first open match wins. A closed window that is still in
// the list is passed over, so its label counts as not found.
std::optional<window> app::find_window(std::string_view label) const {
  for (const auto& candidate : state_->windows) {
    if (candidate->label == label && candidate->is_open()) {
      return window{candidate};
    }
  }
  return std::nullopt;
}

const shell::context& app::context() const {
  return state_->context;
}

namespace detail {

// Each request is moved out as it is started, so the list is cleared on every way out and a second
// call would find nothing left to start.
result<instance_role> init_facilities(app_state& state, facility_list& facilities) {
  for (auto& added : facilities) {
    result<instance_role> done = std::visit(
        [&state](auto& requested) -> result<instance_role> {
          using kind = std::decay_t<decltype(requested)>;
          if constexpr (std::is_same_v<kind, single_instance_facility>) {
            return init_single_instance(state, std::move(requested));
          } else {
            if (auto started = init_url_opener(state, std::move(requested)); !started) {
              return started.failure();
            }
            return instance_role::running;
          }
        },
        added);
    // The error test comes first because *done holds a role only on success. With a
    // single-instance request ahead of a URL opener, handed_over returns here and the opener is
    // never set up.
    if (!done || *done == instance_role::handed_over) {
      facilities.clear();
      return done;
    }
  }
  facilities.clear();
  return instance_role::running;
}

void report_setup_failure(app_state& state, const std::string& message) {
  (void)std::fprintf(stderr, "Failed to setup app: %s\n", message.c_str());
  (void)std::fflush(stderr);
  // Walks a copy, so a close() that alters state.windows cannot invalidate the loop, and the
  // copied pointers keep the window states alive meanwhile.
  for (const auto& window : std::vector(state.windows)) {
    if (window->is_open()) {
      window->close();
    }
  }
}

}  // namespace detail

}  // namespace velk::shell
