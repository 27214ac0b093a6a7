// Registers the application URL scheme for the current user, so that the desktop starts this
// executable for "velkarithe://" addresses. Runs first at every launch and rewrites the entries
// with the running executable's path; every failure is silent and start-up goes on.
#pragma once

#include <string_view>

namespace velk::platform {

// The application URL scheme: one constant for registration and for deep links.
inline constexpr std::string_view URL_SCHEME = "velkarithe";

void register_url_scheme();

}  // namespace velk::platform
