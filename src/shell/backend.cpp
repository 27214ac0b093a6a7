// What both backends write alike (backend.h), on the backend's state (VELK_SHELL_STATE, set by
// CMake).
#include "shell/backend.h"

#include <concepts>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "shell/shell.h"
#include VELK_SHELL_STATE

namespace velk::shell {

namespace detail {

static_assert(window_contract<window_state>,
              "a backend's window_state lacks a member that shell::window needs (backend.h)");
static_assert(app_contract<app_state>,
              "a backend's app_state lacks a member that shell::app needs (backend.h)");

}  // namespace detail

// ---- window ----

std::string window::label() const {
  return state_->label;
}

result<void> window::navigate(const url::url& target) {
  return state_->navigate(target);
}

result<void> window::restore() {
  return state_->restore();
}

result<void> window::focus() {
  return state_->focus();
}

// ---- app ----

result<window> app::create_window(window_options options) {
  // A failure passes to the caller unchanged; only a success is dereferenced and its window state
  // moved into the handle.
  auto created = state_->create_window(std::move(options));
  if (!created) {
    return created.failure();
  }
  return window{std::move(*created)};
}

std::vector<std::string> app::args() const {
  return state_->args();
}

void app::open_url(std::string_view address) const {
  // The limit sits here, ahead of the backend's immediate open_url, so openings from
  // carry_out_navigation count against it too. The caller is not told of a drop.
  if (!state_->opener_limit.admit(open_limit::clock::now())) {
    return;  // a flood: dropped
  }
  state_->open_url(address);
}

std::optional<window> app::find_window(std::string_view label) const {
  for (const auto& candidate : state_->windows) {
    // Labels alone do not decide: a closed window still listed is skipped, and a later open one
    // with the same label can be found.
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

result<instance_role> init_facilities(app_state& state, facility_list& facilities) {
  for (auto& added : facilities) {
    result<instance_role> done = std::visit(
        [&state](auto& requested) -> result<instance_role> {
          using kind = std::decay_t<decltype(requested)>;
          if constexpr (std::is_same_v<kind, single_instance_facility>) {
            return claim_single_instance(state);
          } else {
            if (auto started = init_url_opener(state, std::move(requested)); !started) {
              return started.failure();
            }
            return instance_role::running;
          }
        },
        added);
    // Failure is tested before the role is read. A launch handed over ends the loop early, so
    // facilities added after that one are not started.
    if (!done || *done == instance_role::handed_over) {
      facilities.clear();
      return done;
    }
  }
  facilities.clear();
  return instance_role::running;
}

// Only records flags in the state and cannot fail itself; the result type lets init_facilities
// pass on an error.
result<void> init_url_opener(app_state& state, url_opener_facility facility) {
  state.new_windows_to_browser = true;
  // The opener page script is added with the command channel, which it talks to.
  state.opener_page_script = facility.page_script == opener_page_script::on;
  return {};
}

std::optional<int> run_setup_hook(app_state& state) {
  // Taking the hook out before calling it means a second or nested call finds it empty and returns
  // nothing, so it cannot run twice.
  const setup_hook hook = std::exchange(state.hooks.setup, nullptr);
  if (!hook) {
    return std::nullopt;
  }
  // shared_from_this() needs the state to be owned by a shared_ptr already; otherwise it throws.
  app running{state.shared_from_this()};
  const result<void> outcome = hook(running);
  if (outcome) {
    return std::nullopt;
  }
  // Looked at only after the hook failed: a user's close then gives status 0 with no message,
  // while a hook that succeeded has already returned nothing above.
  if (state.closed_by_user) {
    return 0;
  }
  (void)std::fprintf(stderr, "Failed to setup app: %s\n", outcome.error_message().c_str());
  (void)std::fflush(stderr);
  // The copy keeps iteration valid if close() changes the list.
  for (const auto& window : std::vector(state.windows)) {
    if (window->is_open()) {
      window->close();
    }
  }
  return 1;
}

bool carry_out_navigation(const window_common& window, const url::url* target,
                          const opening_check& may_open) {
  // Comes before the null test, so without a callback even an address the parser rejected goes
  // ahead.
  if (!window.on_navigation) {
    return true;
  }
  // An address our parser rejects is never one the window may show.
  if (target == nullptr) {
    return false;
  }
  if (in_scope(window.scope, *target)) {
    return true;
  }
  const navigation_verdict verdict = window.on_navigation(*target);
  // An empty may_open counts as consent and must be tested first, since calling an empty
  // std::function throws.
  if (verdict.open && (!may_open || may_open())) {
    // The window holds its application weakly, as the application owns its windows; if it is gone,
    // the opening is skipped.
    if (auto running = window.app.lock()) {
      app{std::move(running)}.open_url(*verdict.open);
    }
  }
  // The decision stands whatever became of the opening: a refused or dropped one changes nothing
  // here.
  return verdict.decision == navigation_decision::allow;
}

}  // namespace detail

}  // namespace velk::shell
