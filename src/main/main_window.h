// The main window as the set-up hook creates it (main_window.cpp): its label, user agent, colours
// and the rest of its options before link routing is added.
#pragma once

#include <string_view>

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

}  // namespace velk::app
