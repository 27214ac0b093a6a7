// When the engine's processes end under a window, or its page stops answering: the window loads
// the page again, or makes a new view on it, a bounded number of times; past that, or once the
// page has not answered for a while, a notice across the top of the window says what happened,
// with a button that tries again. The window procedure hands the messages for it here.
#pragma once

#include <windows.h>

#include "shell/win32/state.h"

namespace velk::shell::win32 {

// The notice's button, by its control ID, and the notice's text colour.
inline constexpr int RETRY_ID = 101;
inline constexpr COLORREF NOTICE_TEXT = RGB(0xF2, 0xF2, 0xF2);

// The notice at the top of `client`, if it shows: the height it takes from the view.
int place_notice(detail::window_state& window, const RECT& client);
// The notice's font at `dpi`, given to its parts; the one it replaces is deleted.
void make_notice_font(detail::window_state& window, UINT dpi);
// Whatever loads next makes the notice's news old.
void hide_notice(detail::window_state& window);

// A process under the view ended (WM_PROCESS_ENDED), or the view could not be made again after the
// engine's own ended (WM_RESTART_FAILED).
void recover(detail::window_state& window, process_ending ending);
void stop_with_notice(detail::window_state& window, process_ending ending);
// The engine says the page does not answer (WM_PAGE_UNRESPONSIVE), or has stopped saying so
// (UNRESPONSIVE_TIMER).
void page_unresponsive(detail::window_state& window);
void page_answers_again(detail::window_state& window);
// The notice's button was pressed.
void retry(detail::window_state& window);

// What this needs of the window (window.cpp): the view laid out again below the notice, and the
// window taken out of the page's full screen.
void lay_out(detail::window_state& window);
void set_fullscreen(detail::window_state& window, bool fullscreen);

}  // namespace velk::shell::win32
