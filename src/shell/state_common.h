// What both backends' state holds besides the toolkit's parts, and what the shell's platform-free
// files do with it (app_common.cpp). Each backend defines window_state and app_state on these.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/result.h"
#include "shell/context.h"
#include "shell/facilities.h"
#include "shell/open_guard.h"
#include "shell/shell.h"

namespace velk::shell::detail {

struct app_state;
struct window_state;

struct window_common {
  std::string label;
  navigation_scope scope;
  navigation_callback on_navigation;
  navigation_scope reconnect_scope;
  std::weak_ptr<app_state> app;
};

struct app_common {
  shell::context context;
  std::vector<std::shared_ptr<window_state>> windows;

  // Set by the facilities while the shell is built.
  second_launch_handler on_second_launch;
  bool url_opener = false;
  bool opener_page_script = false;
  open_guard opener_guard;  // every opening passes it

  setup_hook setup;
};

// What a built shell holds. On Linux the program's executable, which loads no toolkit, owns it
// through built_app while the shell module defines the application state.
struct built_state {
  std::shared_ptr<app_state> app;
};

// Each backend's facilities. In a later launch the single-instance facility reports that it
// handed the launch over to the running instance.
result<instance_role> init_single_instance(app_state& state, single_instance_facility facility);
result<void> init_url_opener(app_state& state, url_opener_facility facility);

// Initialises the facilities in the order added and empties the list; stops at the first error or
// at a launch handed over.
result<instance_role> init_facilities(app_state& state, facility_list& facilities);

// A set-up hook failed: says so on standard error and closes the windows it made, so that the
// process ends with no window left. The backend then ends its loop with status 1.
void report_setup_failure(app_state& state, const std::string& message);

}  // namespace velk::shell::detail
