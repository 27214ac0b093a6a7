// What a built shell holds, apart from the toolkit: the program's executable (which loads no
// toolkit) owns it through built_app, while the shell module defines the application state.
#pragma once

#include <memory>

namespace velk::shell::detail {

struct app_state;

struct built_state {
  std::shared_ptr<app_state> app;
};

}  // namespace velk::shell::detail
