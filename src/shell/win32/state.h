// The Win32 backend's state behind the shell interface, and the pieces its files share.
#pragma once

#include <windows.h>

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/handover.h"
#include "shell/backend.h"
#include "shell/leave_question.h"
#include "shell/reconnect.h"
#include "shell/reload_limit.h"
#include "shell/shell.h"
#include "shell/win32/web_engine.h"

namespace velk::shell::detail {

struct window_state : window_common {
  HWND hwnd = nullptr;  // cleared when the window is destroyed
  HBRUSH background = nullptr;
  HICON big_icon = nullptr;  // the window's own, at its DPI
  HICON small_icon = nullptr;
  std::optional<logical_size> min_inner_size;
  std::optional<logical_size> max_inner_size;
  std::unique_ptr<win32::web_view> view;
  // While a page is fullscreen: the window's style and placement to go back to.
  std::optional<std::pair<LONG_PTR, WINDOWPLACEMENT>> before_fullscreen;
  // The engine's processes ending under the view, and the notice shown when the reloads stop: a
  // bar across the top of the window with the reason and a Retry button.
  reload_limit reloads;
  std::optional<win32::process_ending> stopped_after;  // set while the notice shows for it
  // The page not answering: since when, and whether the notice shows for it (with Reload).
  std::optional<std::chrono::steady_clock::time_point> unresponsive_since;
  bool unresponsive_notice = false;
  bool start_timed_out = false;  // the view was not made in time at start-up
  HWND notice = nullptr;         // the text
  HWND notice_retry = nullptr;   // the button
  HFONT notice_font = nullptr;
  // A game page the server could not answer: its address, whether the off notice stands in its
  // place, and when to try it again (win32/reconnect.cpp).
  std::optional<std::string> unreachable;
  bool off_notice_shown = false;
  retry_schedule retries;
  // The player's closes, each of which lets the page ask first unless it comes soon after the last.
  close_asks closes;

  window_state() = default;
  window_state(const window_state&) = delete;
  window_state& operator=(const window_state&) = delete;
  ~window_state();

  [[nodiscard]] bool is_open() const { return hwnd != nullptr; }
  void close() const { DestroyWindow(hwnd); }
  result<void> navigate(const url::url& target);
  result<void> restore();
  result<void> focus();
};

struct app_state : app_common, std::enable_shared_from_this<app_state> {
  std::unique_ptr<win32::web_engine> engine;
  bool runtime_found = false;  // asked once, while building
  bool loader_found = false;   // the engine's loader beside the program
  HICON default_icon = nullptr;
  bool com_started = false;

  // Addresses for the user's browser, opened from the loop: the engine's handlers that ask for
  // them may not run the nested loop or the prompt that opening can bring.
  HWND tasks_window = nullptr;  // message-only
  std::deque<std::string> to_open;

  // Set by the single-instance facility.
  HANDLE instance_mutex = nullptr;
  HWND instance_window = nullptr;            // message-only: where later launches hand over
  std::deque<platform::handover> handovers;  // validated, waiting for the loop

  app_state() = default;
  app_state(const app_state&) = delete;
  app_state& operator=(const app_state&) = delete;
  ~app_state();

  result<std::shared_ptr<window_state>> create_window(window_options options);
  [[nodiscard]] std::vector<std::string> args() const;
  // From the loop: the caller may be an engine's handler.
  void open_url(std::string_view address);
};

}  // namespace velk::shell::detail

namespace velk::shell::win32 {

// The process's argument list, program path first, split by the Windows rules.
std::vector<std::string> process_args();
// The process's working directory; empty when it cannot be had.
std::string working_directory();
// The default handler for the address; does not wait, result ignored. Runs a nested message loop
// at times: call it from the window procedure, never from an engine's handler.
void open_with_default_handler(std::string_view address);
// The user's first display language as a BCP 47 tag (what pages see first in navigator.languages);
// empty when the system names none.
std::string user_language();
// The message-only window that runs the shell's posted work: WM_OPEN_QUEUED (in the list below)
// opens the addresses waiting in the application's to_open.
result<HWND> create_tasks_window(detail::app_state& state);

// The dialog shown when a window is asked for and no runtime was found; returns when it is closed.
void show_missing_runtime_dialog();
// The same for a program without its loader DLL, which cannot reach any runtime.
void show_missing_loader_dialog();
// A question over `owner`, with two buttons, the second the default; true when the first is
// pressed. Runs a message loop until it is answered: never call it from an engine's handler.
bool ask_player(HWND owner, const std::wstring& title, const std::wstring& message,
                const std::wstring& detail, const std::wstring& yes, const std::wstring& no);

// The shell's own messages, posted to the main window by the engine's handlers (which may not
// change the window themselves) and by the window itself, and to the tasks window, and the main
// window's timers: one list, so that each number has one meaning.
//
// A process under the view ended (wparam: the process_ending).
inline constexpr UINT WM_PROCESS_ENDED = WM_APP + 1;
// A navigation went ahead.
inline constexpr UINT WM_NAVIGATED = WM_APP + 2;
// The off notice asks for a try (Retry, or F5), or is due in a failed game page's place.
inline constexpr UINT WM_TRY_AGAIN = WM_APP + 3;
inline constexpr UINT WM_SHOW_OFF_NOTICE = WM_APP + 4;
// The view could not be made again after the engine's own process ended.
inline constexpr UINT WM_RESTART_FAILED = WM_APP + 5;
// The page does not answer; the engine says so every few seconds while it lasts.
inline constexpr UINT WM_PAGE_UNRESPONSIVE = WM_APP + 6;
// A probe of the server from the off notice came back (wparam: whether the server answered).
inline constexpr UINT WM_PROBE_ANSWERED = WM_APP + 7;
// The page let the window close (its beforeunload asked nothing, or the player chose to leave).
inline constexpr UINT WM_LEAVE_ALLOWED = WM_APP + 8;
// To the tasks window: addresses wait to be opened.
inline constexpr UINT WM_OPEN_QUEUED = WM_APP + 9;
// The next try of a failed game page; the page answering again (no word from the engine for a
// while); the time start-up gives the engine to make the view.
inline constexpr UINT_PTR RECONNECT_TIMER = 1;
inline constexpr UINT_PTR UNRESPONSIVE_TIMER = 2;
inline constexpr UINT_PTR START_TIMER = 3;

// A game page that the server could not answer: the off notice in its place and tries again, on
// the retry schedule (WM_TIMER with RECONNECT_TIMER), when the window is activated and on Retry or
// F5 (posted as WM_TRY_AGAIN). The window procedure hands these messages here.
void probe_answered(detail::window_state& window, bool answered);
void navigation_completed(detail::window_state& window, std::string_view address, bool loaded,
                          const webview2_load_failure& failure);
// Whether a navigation is the notice asking for a try (Retry, or F5, reload the notice page):
// then it is cancelled and the failed address is tried instead.
bool is_try_asked(detail::window_state& window, const url::url& target);
void try_again(detail::window_state& window);
void show_off_notice(detail::window_state& window);

// Creates a native window with its web view (after the runtime check).
result<std::shared_ptr<detail::window_state>> create_native_window(detail::app_state& state,
                                                                   window_options options);

// An icon handle made from RGBA pixels, or nothing.
HICON icon_from_rgba(const rgba_image& image);

}  // namespace velk::shell::win32
