// The process's argument list, program path first (args.cpp); GLib only, so that the launch can
// read it without the toolkit.
#pragma once

#include <string>
#include <vector>

namespace velk::shell::gtk {

std::vector<std::string> process_args();

}  // namespace velk::shell::gtk
