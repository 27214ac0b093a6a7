// The name of a program's single-instance objects (its mutex, its message window and that window's
// class): the identifier and the user's security identifier, so that copies of the program find
// each other only within one user's launches, even when several users share a session.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velk::platform {

// "<identifier>.<the process user's SID>", e.g. "com.velkarithe.app.S-1-5-21-…-1001"; nothing when
// the process's user cannot be had.
[[nodiscard]] std::optional<std::wstring> instance_name(std::string_view identifier);

}  // namespace velk::platform
