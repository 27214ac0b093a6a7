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

#include <string_view>

#include "shell/permissions.h"
#include "shell/win32/webview2/com.h"
#include "url/url.h"

namespace velk::shell::win32 {

// The table's kind for the engine's; kinds the table does not name (autoplay, any later one) are
// `other`.
[[nodiscard]] permission_kind permission_kind_of(COREWEBVIEW2_PERMISSION_KIND kind);

// The menu's item for an engine item, by its unlocalised name ("copy", "selectAll", ...).
[[nodiscard]] menu_item menu_item_of(std::wstring_view name,
                                     COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind);

class page_policy {
 public:
  // The settings (no developer tools in a release build, no status bubble) and the handlers of
  // permission requests, external schemes and the context menu, on `view`, for the game at `game`.
  void attach(ICoreWebView2* view, const url::origin& game);
  // Removes the handlers; the view may live on.
  void detach();

 private:
  com::ptr<ICoreWebView2> view_;
  EventRegistrationToken permission_token_{};
  EventRegistrationToken scheme_token_{};
  EventRegistrationToken menu_token_{};
  bool permission_added_ = false;
  bool scheme_added_ = false;
  bool menu_added_ = false;
};

}  // namespace velk::shell::win32
