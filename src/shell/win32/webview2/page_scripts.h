// Scripts the web-engine layer puts into pages: the top-frame guard around every initialization
// script, and the page side of the command channel. Plain text work, the same for every engine.
#pragma once

#include <string>
#include <string_view>

namespace velk::shell::win32 {

// The engine runs document-created scripts in every frame; wrapped like this a script runs only in
// the top frame. `window` and `window.top` cannot be redefined by a page, so a subframe cannot
// pass.
[[nodiscard]] std::string top_frame_only(std::string_view script);

// The page side of the command channel for engines that carry strings between page and host: it
// defines the entry point that the shell's own page scripts call, posts each request with the
// per-run key, and settles the request's promise with the host's answer. `key` is the run's key
// (hex digits, spliced as they are).
[[nodiscard]] std::string channel_entry_script(std::string_view key);

// Where the player's latest press went, for the downloads (the engine does not say which frame
// started a top-level navigation): the top document tells the host PRESS_TAG, a line break and
// "top" for each trusted press or key in it, and "away" when its window loses the focus to a frame
// or another window. A press in a frame moves the focus into that frame first.
inline constexpr std::string_view PRESS_TAG = "velk-press";
[[nodiscard]] std::string press_script();

}  // namespace velk::shell::win32
