// A game page the server could not answer: the window shows the off notice in its place and tries
// the address again by itself. The address is the shell's, from the navigation that failed, never
// read back from a page. A try first asks the server from the notice, as the start page does, and
// only an answer leads to the navigation, an ordinary one, judged like any other: a try that fails
// leaves the notice where it is.
#include <string>

#include "assets/assets.h"
#include "shell/off_notice.h"
#include "shell/win32/state.h"

namespace velk::shell::win32 {

namespace {

void schedule_try(detail::window_state& window) {
  const auto now = retry_schedule::clock::now();
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(window.retries.failed(now) - now);
  SetTimer(window.hwnd, RECONNECT_TIMER, static_cast<UINT>(std::max<long long>(wait.count(), 0)),
           nullptr);
}

}  // namespace

void navigation_completed(detail::window_state& window, std::string_view address, bool loaded,
                          const webview2_load_failure& failure) {
  const auto parsed = url::parse(address);
  if (!parsed || !in_scope(window.reconnect_scope, *parsed)) {
    return;  // not a game page: the engine's own outcome stands
  }
  if (loaded) {
    window.retries.loaded(retry_schedule::clock::now());
    window.unreachable.reset();
    window.off_notice_shown = false;
    KillTimer(window.hwnd, RECONNECT_TIMER);
    return;
  }
  // Only the few outcomes that are not the server's leave the page to the engine (the table in
  // shell/reconnect.h); every other failure, one the engine adds later included, gets the notice.
  if (!server_unreachable(failure)) {
    return;
  }
  window.unreachable = parsed->href();
  PostMessageW(window.hwnd, WM_SHOW_OFF_NOTICE, 0, 0);
  schedule_try(window);
}

void show_off_notice(detail::window_state& window) {
  if (!window.unreachable || !window.view) {
    return;
  }
  const auto start_page = assets::lookup("/index.html");
  const std::string_view document =
      start_page
          ? std::string_view(reinterpret_cast<const char*>(start_page->data()), start_page->size())
          : std::string_view();
  // The notice's relative addresses (the logo) come from the local origin.
  if (const auto page = off_notice_page(document, user_language(), local_origin() + "/")) {
    window.view->show_page(*page);
    window.off_notice_shown = true;
  }
}

bool is_try_asked(detail::window_state& window, const url::url& target) {
  if (!window.off_notice_shown || !window.unreachable || target.scheme == "http" ||
      target.scheme == "https") {
    return false;
  }
  PostMessageW(window.hwnd, WM_TRY_AGAIN, 0, 0);
  return true;
}

void try_again(detail::window_state& window) {
  KillTimer(window.hwnd, RECONNECT_TIMER);
  if (!window.unreachable || !window.view) {
    return;
  }
  const auto parsed = url::parse(*window.unreachable);
  if (window.off_notice_shown && parsed && window.view->probe(parsed->origin().serialize() + "/")) {
    return;  // the answer comes to probe_answered
  }
  (void)window.view->navigate(*window.unreachable);
}

void probe_answered(detail::window_state& window, bool answered) {
  if (!window.unreachable || !window.view) {
    return;
  }
  if (answered) {
    (void)window.view->navigate(*window.unreachable);
  } else {
    schedule_try(window);
  }
}

}  // namespace velk::shell::win32
