// The contract between the shell interface (shell.h) and a backend (gtk/, win32/). A backend
// defines, in a header that CMake names to the shared code as VELK_SHELL_STATE:
//   - detail::window_state, a window_common, with the members window_contract lists;
//   - detail::app_state, an app_common and std::enable_shared_from_this<app_state>, with the
//     members app_contract lists;
// and, in its own files:
//   - builder::build (which runs init_facilities) and built_app::run (which runs run_setup_hook
//     when its loop starts); on Linux the launch defines both and the shell module does the work
//     (gtk/launcher/module.h);
//   - claim_single_instance, below.
// shell.h's window and app methods are defined once, in backend.cpp, on those members; backend.cpp
// checks both state types against the two concepts, so that a member a backend lacks fails there,
// at compile time.
#pragma once

#include <concepts>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "shell/context.h"
#include "shell/facilities.h"
#include "shell/open_limit.h"
#include "shell/shell.h"
#include "url/url.h"

namespace velk::shell::detail {

struct app_state;
struct window_state;

struct window_common {
  std::string label;
  navigation_scope scope;
  navigation_callback on_navigation;
  navigation_scope reconnect_scope;
  url::origin game_origin;
  std::weak_ptr<app_state> app;
};

struct app_common {
  shell::context context;
  std::vector<std::shared_ptr<window_state>> windows;

  // Given to the shell once, when it is built; the set-up hook is emptied when it has run.
  program_hooks hooks;

  // Set by the facilities while the shell is built.
  // The URL opener facility: a page's request for a new window on an http(s) link, made with a
  // click, opens the link in the browser (shell/new_window.h).
  bool new_windows_to_browser = false;
  bool opener_page_script = false;
  open_limit opener_limit;  // every opening passes it

  // The user closed a window: an ordinary end with status 0, even while the set-up hook runs (a
  // backend whose window creation waits on the loop).
  bool closed_by_user = false;
};

// What a backend's window state does for shell::window.
template <typename state>
concept window_contract = std::derived_from<state, window_common> &&
    requires(state& window, const state& open, const url::url& target) {
  { open.is_open() } -> std::same_as<bool>;
  open.close();
  { window.navigate(target) } -> std::same_as<result<void>>;
  { window.restore() } -> std::same_as<result<void>>;  // un-minimise
  { window.focus() } -> std::same_as<result<void>>;
};

// What a backend's application state does for shell::app. open_url opens at once: the flood limit
// is app::open_url's.
template <typename state>
concept app_contract = std::derived_from<state, app_common> &&
    std::derived_from<state, std::enable_shared_from_this<state>> &&
    requires(state& running, const state& held, window_options options, std::string_view address) {
  {
    running.create_window(std::move(options))
    } -> std::same_as<result<std::shared_ptr<window_state>>>;
  { held.args() } -> std::same_as<std::vector<std::string>>;
  running.open_url(address);
};

// What the builder collects; each backend's build() turns it into a running shell.
struct builder_state {
  facility_list facilities;
};

// What a built shell holds. On Linux the program's executable, which loads no toolkit, owns it
// through built_app while the shell module defines the application state.
struct built_state {
  std::shared_ptr<app_state> app;
};

// The single-instance facility, each backend's own: makes this launch the running instance, or
// hands it over to the one that runs and says so.
result<instance_role> claim_single_instance(app_state& state);
// The URL opener facility: the same for both backends, whose app::open_url does the opening.
result<void> init_url_opener(app_state& state, url_opener_facility facility);

// Initialises the facilities in the order added and empties the list; stops at the first error or
// at a launch handed over.
result<instance_role> init_facilities(app_state& state, facility_list& facilities);

// Runs the set-up hook, once, when the loop starts. On a failure it says so on standard error and
// closes the windows the hook made, so that the process ends with no window left, unless the user
// closed the window meanwhile. The exit status the backend must end its loop with now, or nothing
// when the loop goes on.
std::optional<int> run_setup_hook(app_state& state);

// Whether the caller may carry out a verdict's opening; asked only when there is one.
using opening_check = std::function<bool()>;

// Carries out a top-level navigation of `window` to `target` (nothing: an address the URL parser
// rejects): an address of the window's scope goes ahead unasked, any other is the window's callback
// to judge, and an address the verdict hands to the URL opener is opened (through the opener's
// flood limit) when `may_open` agrees. A window without a callback lets every navigation through.
// Whether the navigation may go ahead.
bool carry_out_navigation(const window_common& window, const url::url* target,
                          const opening_check& may_open = {});

}  // namespace velk::shell::detail
