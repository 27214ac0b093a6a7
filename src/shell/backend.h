// The contract between the shell interface (shell.h) and a backend (gtk/, win32/). A backend
// defines:
//   - detail::window_state, on window_common, with `bool is_open() const` and `void close() const`;
//   - detail::app_state, on app_common and std::enable_shared_from_this<app_state>;
//   - a header declaring both, which CMake names to the shared code as VELK_SHELL_STATE;
//   - app::create_window, app::args and app::open_url (which passes app_common::opener_limit);
//   - window::navigate, window::restore and window::focus;
//   - builder::build (which runs init_facilities) and built_app::run (which runs run_setup_hook
//     when its loop starts); on Linux the launch defines both and the shell module does the work
//     (gtk/launcher/module.h);
//   - init_single_instance, below.
// What both write alike is here and in backend.cpp and builder.cpp, once; backend.cpp checks the
// state types against this list at compile time.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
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

  // Set by the facilities while the shell is built.
  second_launch_handler on_second_launch;
  bool url_opener = false;
  bool opener_page_script = false;
  open_limit opener_limit;  // every opening passes it

  setup_hook setup;
  // The user closed a window: an ordinary end with status 0, even while the set-up hook runs (a
  // backend whose window creation waits on the loop).
  bool closed_by_user = false;
};

// What a built shell holds. On Linux the program's executable, which loads no toolkit, owns it
// through built_app while the shell module defines the application state.
struct built_state {
  std::shared_ptr<app_state> app;
};

// The single-instance facility, each backend's own. In a later launch it reports that it handed the
// launch over to the running instance.
result<instance_role> init_single_instance(app_state& state, single_instance_facility facility);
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
