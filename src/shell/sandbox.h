// Whether the web engine's processes run in its sandbox (bubblewrap on Linux). The engine ends the
// whole program when bubblewrap cannot make its namespaces, so the launch tries bubblewrap once the
// way the engine uses it, and the sandbox is turned on only where that worked. Without it the game
// runs as before, and standard error says why in one line.
#pragma once

#include <string>
#include <string_view>

namespace velk::shell {

// Where the engine looks for its sandbox's two programs.
inline constexpr std::string_view SANDBOX_LAUNCHER = "/usr/bin/bwrap";
inline constexpr std::string_view SANDBOX_BUS_PROXY = "/usr/bin/xdg-dbus-proxy";

// What the launch found out.
struct sandbox_trial {
  enum class outcome {
    not_run,        // a program is missing (or the trial was never started)
    could_not_run,  // the launcher could not be started: `said` has the system's reason
    exited,         // it ran and exited with `status`
    killed,         // it ended on signal `status`
  };
  bool launcher_found = false;
  bool bus_proxy_found = false;
  outcome ran = outcome::not_run;
  int status = 0;
  // The first line the launcher wrote to standard error (its reason when it fails), or the
  // system's message when it could not be started.
  std::string said;
  // A folder the engine binds into the sandbox that cannot be had, in words ("" when all can).
  std::string folder_problem;
};

struct sandbox_verdict {
  bool enabled = false;
  // Why not, in words for standard error ("" when enabled).
  std::string reason;
};

[[nodiscard]] sandbox_verdict judge_sandbox(const sandbox_trial& trial);

// The one line standard error gets when the sandbox stays off.
[[nodiscard]] std::string sandbox_off_line(std::string_view product,
                                           const sandbox_verdict& verdict);

}  // namespace velk::shell
