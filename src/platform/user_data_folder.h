// Where the program keeps what it stores for the user (the web engine's profile), one folder per
// application identifier under the system's per-user data folder.
#pragma once

#include <string>
#include <string_view>

namespace velk::platform {

// A path as the system's calls take it: UTF-16 on Windows, bytes elsewhere.
#ifdef _WIN32
using native_path = std::wstring;
#else
using native_path = std::string;
#endif

// <the user's data folder>/<identifier>: LocalAppData on Windows, the XDG data home elsewhere. Not
// created here. Empty when the system names no such folder.
[[nodiscard]] native_path user_data_folder(std::string_view identifier);

}  // namespace velk::platform
