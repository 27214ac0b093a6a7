// The host side of the command channel for engines that carry strings between page and host. A
// request, as the entry script posts it, is four lines: "velk-invoke", the request number, the key
// and the command's full name (the rest of the text). The answer is JSON text for the entry script:
// {"id":N,"ok":false,"message":"..."} or {"id":N,"ok":true}.
#pragma once

#include <string>
#include <string_view>

namespace velk::shell::win32 {

inline constexpr std::string_view REQUEST_TAG = "velk-invoke";
// Longest request number the entry script sends (it counts up from 1); longer ones are malformed.
inline constexpr std::size_t MAX_REQUEST_DIGITS = 15;

// The answer to a message posted by the page at `source` (the engine's own record of the sending
// document, never a value the page supplied). Empty when the message is not a well-formed request:
// nothing is sent back then.
[[nodiscard]] std::string answer_message(std::string_view message, std::string_view source,
                                         std::string_view run_key);

}  // namespace velk::shell::win32
