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

}  // namespace velk::shell::win32
