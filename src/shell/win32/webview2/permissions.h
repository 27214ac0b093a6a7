// What pages may ask of the engine on Windows, answered by the shell's one permission table
// (shell/permissions.h): the engine's permission kinds and context menu items mapped onto the
// table's, and the handlers and settings that carry its answers out. Every part that an older
// runtime lacks is left out without failing the view.
//
// WebView2 has no pointer-lock permission: a page of any frame may lock the pointer, as in the
// engine's browser, and the player's Escape ends it.
#pragma once

#include <webview2_uuids.h>  // WebView2.h and the interface IDs for __uuidof
#include <windows.h>

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "shell/permissions.h"
#include "shell/win32/webview2/com.h"
#include "url/url.h"

namespace velk::shell::win32 {

// The table's kind for the engine's; kinds the table does not name (any later one) are `other`.
[[nodiscard]] permission_kind permission_kind_of(COREWEBVIEW2_PERMISSION_KIND kind);

// The menu's item for an engine item, by its unlocalised name ("copy", "selectAll", ...).
[[nodiscard]] menu_item menu_item_of(std::wstring_view name,
                                     COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind);

// The camera and the microphone are the program's own question, asked from the message loop (never
// inside the engine's handler) in a dialog over the window, with the texts of the Linux question:
// one question for both when a page asks for both at once. Requests wait for it (each holds a
// deferral), and every deferral is completed, with the answer or with a no when the view goes.
// The answer holds until the program ends and is never kept in the profile: the engine's own
// prompt would keep it there, and one Block would then hold for good.
class page_policy {
 public:
  // Asks the player about `devices` in a dialog over `owner`; true: allowed.
  using question = std::function<bool(HWND owner, capture_devices devices)>;

  page_policy();
  page_policy(const page_policy&) = delete;
  page_policy& operator=(const page_policy&) = delete;
  ~page_policy();

  // The settings (no developer tools in a release build, no status bubble) on `view`, for the game
  // at `game`; questions go over `owner`. The view connects the handlers below with its own.
  void attach(ICoreWebView2* view, const url::origin& game, HWND owner = nullptr);
  // A question not yet asked is answered no; the view, which may live on, removes the handlers.
  void detach();
  // Who answers the questions: the player, in the program's dialog, unless a test answers.
  void set_question(question asked) { question_ = std::move(asked); }

  // The handlers: a permission request, answered by the table; an external scheme, never launched
  // by any frame; the context menu, cut down to the small menu.
  void on_permission_requested(ICoreWebView2PermissionRequestedEventArgs& args);
  static void on_external_scheme(ICoreWebView2LaunchingExternalUriSchemeEventArgs& args);
  static void on_context_menu(ICoreWebView2ContextMenuRequestedEventArgs& args);

 private:
  void ask(ICoreWebView2PermissionRequestedEventArgs& args, permission_kind kind);
  [[nodiscard]] std::optional<bool> answer_for(permission_kind kind) const;
  void schedule_question();
  void answer_waiting(std::optional<bool> otherwise);
  static void CALLBACK on_question_due(HWND hwnd, UINT message, UINT_PTR id, DWORD time);

  struct waiting {
    com::ptr<ICoreWebView2PermissionRequestedEventArgs> args;
    com::ptr<ICoreWebView2Deferral> deferral;
    permission_kind kind = permission_kind::other;
  };

  url::origin game_;
  HWND owner_ = nullptr;
  question question_;
  std::optional<bool> camera_allowed_;  // the player's answers, for the run
  std::optional<bool> microphone_allowed_;
  std::vector<waiting> waiting_;  // for the question, in the order they came
  UINT_PTR question_timer_ = 0;
  bool asking_ = false;  // the dialog is open
};

}  // namespace velk::shell::win32
