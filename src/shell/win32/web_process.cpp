#include "shell/win32/web_process.h"

#include <algorithm>
#include <chrono>

#include "platform/windows/win32_text.h"
#include "shell/crash_notice.h"
#include "shell/win32/dpi.h"

namespace velk::shell::win32 {

namespace {

// A page that does not answer: the engine says so every few seconds while it lasts. Still so after
// 10 s, the player is offered a reload; no word for this long means it answers again.
constexpr auto UNRESPONSIVE_LIMIT = std::chrono::seconds(10);
constexpr UINT UNRESPONSIVE_QUIET_MS = 15'000;
// The notice's sizes in logical pixels.
constexpr int NOTICE_HEIGHT = 44;
constexpr int NOTICE_PADDING = 8;
constexpr int RETRY_WIDTH = 100;
constexpr int NOTICE_FONT_HEIGHT = 16;

bool notice_shown(const detail::window_state& window) {
  return window.notice != nullptr && IsWindowVisible(window.notice) != FALSE;
}

// What the player sees when the page's process kept ending, or the page does not answer: the
// reason, in the language the pages get, and a button, across the top of the window.
void show_notice(detail::window_state& window, const crash_notice& texts) {
  if (window.notice == nullptr) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    window.notice = CreateWindowExW(0, L"STATIC", platform::to_wide(texts.message).c_str(),
                                    WS_CHILD | SS_LEFT | SS_CENTERIMAGE | SS_ENDELLIPSIS, 0, 0, 0,
                                    0, window.hwnd, nullptr, instance, nullptr);
    window.notice_retry =
        CreateWindowExW(0, L"BUTTON", platform::to_wide(texts.retry).c_str(),
                        WS_CHILD | WS_TABSTOP | BS_PUSHBUTTON, 0, 0, 0, 0, window.hwnd,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(RETRY_ID)), instance, nullptr);
    make_notice_font(window, window_dpi(window.hwnd));
  }
  SetWindowTextW(window.notice, platform::to_wide(texts.message).c_str());
  SetWindowTextW(window.notice_retry, platform::to_wide(texts.retry).c_str());
  ShowWindow(window.notice, SW_SHOWNA);
  ShowWindow(window.notice_retry, SW_SHOWNA);
  lay_out(window);
}

}  // namespace

int place_notice(detail::window_state& window, const RECT& client) {
  if (!notice_shown(window)) {
    return 0;
  }
  const UINT dpi = window_dpi(window.hwnd);
  const int height = std::min<int>(scaled(NOTICE_HEIGHT, dpi), client.bottom - client.top);
  const int padding = scaled(NOTICE_PADDING, dpi);
  const int button = scaled(RETRY_WIDTH, dpi);
  const int width = client.right - client.left;
  MoveWindow(window.notice_retry, std::max(0, width - padding - button), padding, button,
             std::max(0, height - 2 * padding), TRUE);
  MoveWindow(window.notice, padding, 0, std::max(0, width - 3 * padding - button), height, TRUE);
  return height;
}

void make_notice_font(detail::window_state& window, UINT dpi) {
  HFONT font = CreateFontW(-scaled(NOTICE_FONT_HEIGHT, dpi), 0, 0, 0, FW_NORMAL, FALSE, FALSE,
                           FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                           CLEARTYPE_QUALITY, DEFAULT_PITCH, L"Segoe UI");
  if (font == nullptr) {
    return;
  }
  for (HWND part : {window.notice, window.notice_retry}) {
    if (part != nullptr) {
      SendMessageW(part, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    }
  }
  if (window.notice_font != nullptr) {
    DeleteObject(window.notice_font);
  }
  window.notice_font = font;
}

void hide_notice(detail::window_state& window) {
  window.stopped_after.reset();
  window.unresponsive_notice = false;
  if (notice_shown(window)) {
    ShowWindow(window.notice, SW_HIDE);
    ShowWindow(window.notice_retry, SW_HIDE);
    lay_out(window);
  }
}

// After a process ended: the page is loaded again (the page's process), or a new view is made on
// the page last shown (the engine's own); the third ending within 30 s stops this and tells the
// player.
void stop_with_notice(detail::window_state& window, process_ending ending) {
  show_notice(window, crash_notice_for(user_language()));
  window.stopped_after = ending;
  window.unresponsive_notice = false;
}

void recover(detail::window_state& window, process_ending ending) {
  if (!window.view) {
    return;
  }
  if (ending == process_ending::engine) {
    // The page's full screen went with the engine: the window gets its frame back.
    set_fullscreen(window, false);
  }
  if (!window.reloads.may_reload(reload_limit::clock::now())) {
    stop_with_notice(window, ending);
    return;
  }
  if (ending == process_ending::engine) {
    window.view->restart();
  } else {
    window.view->reload();
  }
}

// The page did not answer again: after long enough the player is offered a reload, and waiting is
// the default. When the engine stops saying so, the page answers again and the notice goes.
void page_unresponsive(detail::window_state& window) {
  const auto now = std::chrono::steady_clock::now();
  if (!window.unresponsive_since) {
    window.unresponsive_since = now;
  } else if (now - *window.unresponsive_since >= UNRESPONSIVE_LIMIT && !notice_shown(window)) {
    show_notice(window, unresponsive_notice_for(user_language()));
    window.unresponsive_notice = true;
  }
  SetTimer(window.hwnd, UNRESPONSIVE_TIMER, UNRESPONSIVE_QUIET_MS, nullptr);
}

void page_answers_again(detail::window_state& window) {
  KillTimer(window.hwnd, UNRESPONSIVE_TIMER);
  window.unresponsive_since.reset();
  if (window.unresponsive_notice) {
    hide_notice(window);
  }
}

// Retry: the player asked for the page again, so earlier endings no longer count. Reload, on a
// page that does not answer: the page is loaded again.
void retry(detail::window_state& window) {
  if (window.unresponsive_notice) {
    page_answers_again(window);
    if (window.view) {
      window.view->reload();
      window.view->move_focus();
    }
    return;
  }
  const auto ending = window.stopped_after;
  hide_notice(window);
  window.reloads.forget();
  if (!window.view) {
    return;
  }
  if (ending == process_ending::engine || window.view->status() == view_status::failed) {
    window.view->restart();
  } else {
    window.view->reload();
  }
  window.view->move_focus();  // the button had the focus; the keys belong to the page again
}

}  // namespace velk::shell::win32
