// The facilities a program adds to the shell builder, kept in the order added: building initialises
// them in that order, after the shell's built-in facilities.
#pragma once

#include <variant>
#include <vector>

#include "shell/shell.h"

namespace velk::shell {

struct single_instance_facility {
  second_launch_handler on_second_launch;
};

struct url_opener_facility {
  opener_page_script page_script = opener_page_script::off;
};

using facility = std::variant<single_instance_facility, url_opener_facility>;

// What the single-instance facility made of this launch: the running instance, or a later launch
// that handed its command line over and is done.
enum class instance_role { running, handed_over };
using facility_list = std::vector<facility>;

namespace detail {

// What the builder collects; each backend's build() turns it into a running shell.
struct builder_state {
  facility_list facilities;
  setup_hook setup;
};

}  // namespace detail

}  // namespace velk::shell
