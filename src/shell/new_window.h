// A page's request for a new window (a link with a target, window.open, a middle click). No second
// window is ever made: only a request that the user's own click started, for an http or https
// address, reaches the user's browser, and then with the request's address alone (whatever a form
// posts stays here).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velk::shell {

// The address for the user's browser, serialised again, or nothing when the request opens nothing.
// `by_user`: the user's click started the request.
[[nodiscard]] std::optional<std::string> new_window_address(std::string_view requested,
                                                            bool by_user);

}  // namespace velk::shell
