// The Linux launch before the toolkit: the single-instance facility on GIO alone, and the shell
// module that only the running instance loads.
#pragma once

#include <gio/gio.h>

#include <string>
#include <vector>

#include "base/result.h"
#include "shell/backend.h"
#include "shell/facilities.h"
#include "shell/gtk/launcher/module.h"

namespace velk::shell::gtk::launcher {

// Registers `application` under its identifier with the single-instance action. In a later launch
// it hands the launch over to the running instance: `args` (the process's argument list, read once
// by the builder) and the working directory.
result<instance_role> register_instance(GApplication* application,
                                        const std::vector<std::string>& args);

// In the running instance, once the module has built the shell: later launches that reach the
// action go to the module's second_launch with `built`'s application, for as long as it lives.
result<void> receive_later_launches(GApplication* application, const module_calls& calls,
                                    const detail::built_state& built);

// In the running instance only: starts bubblewrap as the web engine will run it, without waiting.
sandbox_run start_sandbox_trial();

// Loads the shell module from its place beside the executable; its calls stay for the process.
result<const module_calls*> load_module();
// The calls of the module load_module() loaded; only called once it has.
const module_calls& loaded_module();

}  // namespace velk::shell::gtk::launcher
