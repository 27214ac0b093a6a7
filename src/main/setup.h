// The set-up hook and the second-launch handler: the closures start-up hands to the window shell.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"
#include "base/text.h"
#include "shell/shell.h"
#include "velk/manifest_config.h"

namespace velk::app {

inline constexpr std::string_view MAIN_WINDOW_LABEL = "main";
// The engine part of the user agent; the program's own token, product name "/" version, follows.
inline constexpr std::string_view USER_AGENT_ENGINE =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/140.0.0.0 Safari/537.36 Edg/140.0.0.0 ";
inline constexpr std::string_view SLASH = "/";
inline constexpr std::string_view USER_AGENT =
    text::JOIN<USER_AGENT_ENGINE, config::PRODUCT_NAME, SLASH, config::VERSION>;
inline constexpr shell::color BACKGROUND{0x0F, 0x12, 0x18, 0xFF};

// The main window as the set-up hook describes it, before link routing is added: label, first
// page, title, user agent, colours and sizes.
[[nodiscard]] shell::window_options describe_main_window();

#ifdef VELK_HOOKS_IN_SHELL_MODULE
// The Linux executable links neither hook: the shell module gives the shell the program's own
// (linux/module/shell_module.cpp), so the builder here gets empty ones, named as the functions
// they stand in for.
// NOLINTBEGIN(readability-identifier-naming)
inline const shell::setup_hook setup;
inline const shell::second_launch_handler on_second_launch;
// NOLINTEND(readability-identifier-naming)
#else
// Called once by the shell when its event loop starts: creates the main window on the start page,
// with link routing in force, and follows a deep link of the command line.
[[nodiscard]] result<void> setup(shell::app& running);

// Called on the UI thread with a later launch's argument list and working directory.
void on_second_launch(shell::app& running, const std::vector<std::string>& args,
                      const std::string& cwd);
#endif

}  // namespace velk::app
