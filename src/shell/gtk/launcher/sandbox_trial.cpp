// The web engine's sandbox, tried before the engine needs it: bubblewrap run once with the
// namespaces the engine asks for. Where they cannot be made the engine would end the program at
// its first web process, so the module turns the sandbox on only after this trial succeeded.
#include <gio/gio.h>

#include <string>

#include "shell/gtk/launcher/launch.h"
#include "shell/sandbox.h"

namespace velk::shell::gtk::launcher {

sandbox_run start_sandbox_trial() {
  sandbox_run run;
  const std::string launcher(SANDBOX_LAUNCHER);
  const std::string proxy(SANDBOX_BUS_PROXY);
  run.found.launcher_found = g_file_test(launcher.c_str(), G_FILE_TEST_IS_EXECUTABLE) != FALSE;
  run.found.bus_proxy_found = g_file_test(proxy.c_str(), G_FILE_TEST_IS_EXECUTABLE) != FALSE;
  if (!run.found.launcher_found || !run.found.bus_proxy_found) {
    return run;
  }
  GError* failure = nullptr;
  GSubprocess* process =
      g_subprocess_new(static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_SILENCE |
                                                     G_SUBPROCESS_FLAGS_STDERR_PIPE),
                       &failure, launcher.c_str(), "--unshare-all", "--die-with-parent",
                       "--ro-bind", "/", "/", "--proc", "/proc", "--dev", "/dev", "true", nullptr);
  if (process == nullptr) {
    run.found.ran = sandbox_trial::outcome::could_not_run;
    run.found.said = failure != nullptr ? failure->message : "";
    g_clear_error(&failure);
    return run;
  }
  run.process = gobject_ptr<GSubprocess>::adopt(process);
  return run;
}

}  // namespace velk::shell::gtk::launcher
