// The facilities a program adds to the shell builder, kept in the order added: building initialises
// them in that order, after the shell's built-in facilities.
#pragma once

#include <variant>
#include <vector>

#include "shell/shell.h"

namespace velk::shell {

// Later launches hand their command line to the running instance, for the program's
// second-launch hook.
struct single_instance_facility {};

struct url_opener_facility {
  opener_page_script page_script = opener_page_script::off;
};

using facility = std::variant<single_instance_facility, url_opener_facility>;

// What the single-instance facility made of this launch: the running instance, or a later launch
// that handed its command line over and is done.
enum class instance_role { running, handed_over };
using facility_list = std::vector<facility>;

}  // namespace velk::shell
