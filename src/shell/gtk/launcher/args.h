// The process's argument list, program path first (args.cpp), read by the launch: a later launch
// hands it over, and the running instance hands it to the shell module (module.h).
#pragma once

#include <string>
#include <vector>

namespace velk::shell::gtk::launcher {

std::vector<std::string> process_args();

}  // namespace velk::shell::gtk::launcher
