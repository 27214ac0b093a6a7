// Downloads on Windows, by the rule the GTK backend follows (shell/downloads.h): a download goes on
// only when the player started it in the game's own page, and then only to where the save dialog
// says; every other download is cancelled inside the engine's event, before anything is written.
// The engine's own downloads list is never shown.
//
// What the engine tells: DownloadStarting names neither the frame nor the gesture that started a
// download. A download of the main frame is a navigation of it, and only the main frame's
// navigations raise NavigationStarting (a subframe's raise FrameNavigationStarting), which says
// whether the user started it; so a download is taken for the main frame's only when the main
// frame's latest navigation to that very address was let through and started by the user. The
// engine does not say which frame started a top-level navigation either (a frame may move the top
// frame at a click in it): the player's latest press must have gone to the top document, as its
// press script reports (page_scripts.h); by the time the download starts, after the server's
// answer, that report has come. The referrer is the Referer header where the navigation's headers
// carry one, and otherwise the page the main frame showed when it started.
#pragma once

#include <webview2_uuids.h>  // WebView2.h and the interface IDs for __uuidof
#include <windows.h>

#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "shell/win32/webview2/com.h"
#include "url/url.h"

namespace velk::shell::win32 {

class download_policy {
 public:
  // Asks where to save: the folder it opens in and the name it offers; the path chosen, or nothing
  // when the player cancelled.
  using save_question = std::function<std::optional<std::wstring>(
      HWND owner, const std::wstring& folder, const std::wstring& name)>;

  download_policy();
  download_policy(const download_policy&) = delete;
  download_policy& operator=(const download_policy&) = delete;
  ~download_policy();

  // Downloads of the game at `game`; the dialog opens over `owner`.
  void attach(const url::origin& game, HWND owner);
  // Every download still waiting for its dialog is cancelled.
  void detach();

  // A main-frame navigation went ahead: its address, whether the user started it, and the page
  // that started it as far as the engine tells.
  void navigation_started(std::string address, bool by_user, std::string referrer);
  // Where the player's latest press went: the top document, or a frame or another window.
  void pressed(bool in_top) { press_in_top_ = in_top; }
  // The engine's DownloadStarting; `view` tells which page the main frame shows.
  void on_download_starting(ICoreWebView2& view, ICoreWebView2DownloadStartingEventArgs& args);

 private:
  struct started_navigation {
    std::string address;
    bool by_user = false;
    std::string referrer;
  };
  struct waiting {
    com::ptr<ICoreWebView2DownloadStartingEventArgs> args;
    com::ptr<ICoreWebView2Deferral> deferral;
  };

  bool may_offer(ICoreWebView2& view, const std::string& address);
  void ask_next();
  static void CALLBACK on_dialog_due(HWND hwnd, UINT message, UINT_PTR id, DWORD time);

  url::origin game_;
  HWND owner_ = nullptr;
  save_question question_;
  std::deque<started_navigation> recent_;  // newest last
  std::deque<waiting> waiting_;            // one dialog at a time, in order
  UINT_PTR dialog_timer_ = 0;
  bool asking_ = false;
  bool press_in_top_ = false;
};

}  // namespace velk::shell::win32
