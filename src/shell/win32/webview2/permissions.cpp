#include "shell/win32/webview2/permissions.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/windows/win32_text.h"
#include "shell/win32/state.h"
#include "shell/win32/webview2/thread_timers.h"
#include "velk/manifest_config.h"

namespace velk::shell::win32 {

namespace {

// Every answer, the player's included, holds for this run only: nothing is kept in the profile.
void settle(ICoreWebView2PermissionRequestedEventArgs& args, bool allowed) {
  args.put_State(allowed ? COREWEBVIEW2_PERMISSION_STATE_ALLOW
                         : COREWEBVIEW2_PERMISSION_STATE_DENY);
  if (auto kept = com::ptr<ICoreWebView2PermissionRequestedEventArgs>::share(&args)
                      .as<ICoreWebView2PermissionRequestedEventArgs3>()) {
    kept->put_SavesInProfile(FALSE);
  }
}

// The policies that exist: a dialog's answer reaches its policy only if it still does.
std::set<const page_policy*>& live_policies() {
  static std::set<const page_policy*> policies;
  return policies;
}

// The policies waiting for their question's turn in the loop, by thread timer.
std::map<UINT_PTR, page_policy*>& question_timers() {
  static std::map<UINT_PTR, page_policy*> timers;
  return timers;
}

// The program's question: a task dialog over the window, with the Linux question's texts; Block is
// the default button.
bool ask_in_dialog(HWND owner, capture_devices devices) {
  const capture_prompt texts = capture_prompt_for(user_language(), devices);
  return ask_player(owner, platform::to_wide(config::PRODUCT_NAME),
                    platform::to_wide(texts.message), platform::to_wide(texts.detail),
                    platform::to_wide(texts.allow), platform::to_wide(texts.deny));
}

void filter_menu(ICoreWebView2ContextMenuRequestedEventArgs& args) {
  com::ptr<ICoreWebView2ContextMenuItemCollection> items;
  UINT32 count = 0;
  if (FAILED(args.get_MenuItems(items.put())) || !items || FAILED(items->get_Count(&count))) {
    args.put_Handled(TRUE);  // a menu we cannot read is not shown
    return;
  }
  std::vector<menu_item> kinds;
  kinds.reserve(count);
  for (UINT32 i = 0; i < count; ++i) {
    com::ptr<ICoreWebView2ContextMenuItem> item;
    com::task_string name;
    COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind = COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_COMMAND;
    if (SUCCEEDED(items->GetValueAtIndex(i, item.put())) && item &&
        SUCCEEDED(item->get_Name(name.put())) && SUCCEEDED(item->get_Kind(&kind))) {
      kinds.push_back(menu_item_of(name.get(), kind));
    } else {
      kinds.push_back(menu_item::other);
    }
  }
  const std::vector<std::size_t> kept = kept_menu_items(kinds);
  // From the end, so that the positions still to visit stay where they were.
  std::size_t next = kept.size();
  for (UINT32 i = count; i-- > 0;) {
    if (next > 0 && kept[next - 1] == i) {
      --next;
    } else {
      items->RemoveValueAtIndex(i);
    }
  }
  if (kept.empty()) {
    args.put_Handled(TRUE);  // nothing left: no menu opens
  }
}

// The game's media play with sound without a click. The reference documents no permission request
// of the autoplay kind, so the table's answer is also set up front as the origin's state in the
// profile; frames of other origins keep the engine's default.
void allow_game_sound(ICoreWebView2& view, const url::origin& game) {
  permission_request sound;
  sound.kind = permission_kind::autoplay;
  sound.requester = game;
  if (game.opaque || decide_permission(sound, game) != permission_decision::allow) {
    return;
  }
  com::ptr<ICoreWebView2Profile> profile;
  const auto view13 = com::ptr<ICoreWebView2>::share(&view).as<ICoreWebView2_13>();
  if (!view13 || FAILED(view13->get_Profile(profile.put())) || !profile) {
    return;
  }
  if (const auto profile4 = profile.as<ICoreWebView2Profile4>()) {
    auto done = com::handler<ICoreWebView2SetPermissionStateCompletedHandler, HRESULT>::make(
        [](HRESULT /*code*/) { return S_OK; });
    profile4->SetPermissionState(COREWEBVIEW2_PERMISSION_KIND_AUTOPLAY,
                                 platform::to_wide(game.serialize()).c_str(),
                                 COREWEBVIEW2_PERMISSION_STATE_ALLOW, done.get());
  }
}

}  // namespace

permission_kind permission_kind_of(COREWEBVIEW2_PERMISSION_KIND kind) {
  switch (kind) {
    case COREWEBVIEW2_PERMISSION_KIND_MICROPHONE:
      return permission_kind::microphone;
    case COREWEBVIEW2_PERMISSION_KIND_CAMERA:
      return permission_kind::camera;
    case COREWEBVIEW2_PERMISSION_KIND_GEOLOCATION:
      return permission_kind::location;
    case COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS:
      return permission_kind::notifications;
    case COREWEBVIEW2_PERMISSION_KIND_OTHER_SENSORS:
      return permission_kind::sensors;
    case COREWEBVIEW2_PERMISSION_KIND_CLIPBOARD_READ:
      return permission_kind::clipboard_read;
    case COREWEBVIEW2_PERMISSION_KIND_MULTIPLE_AUTOMATIC_DOWNLOADS:
      return permission_kind::multiple_downloads;
    case COREWEBVIEW2_PERMISSION_KIND_FILE_READ_WRITE:
      return permission_kind::file_access;
    case COREWEBVIEW2_PERMISSION_KIND_LOCAL_FONTS:
      return permission_kind::local_fonts;
    case COREWEBVIEW2_PERMISSION_KIND_MIDI_SYSTEM_EXCLUSIVE_MESSAGES:
      return permission_kind::midi_system_exclusive;
    case COREWEBVIEW2_PERMISSION_KIND_WINDOW_MANAGEMENT:
      return permission_kind::window_management;
    case COREWEBVIEW2_PERMISSION_KIND_AUTOPLAY:
      return permission_kind::autoplay;
    default:
      return permission_kind::other;
  }
}

menu_item menu_item_of(std::wstring_view name, COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind) {
  if (kind == COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SEPARATOR) {
    return menu_item::separator;
  }
  if (kind == COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SUBMENU) {
    return menu_item::other;  // nothing we keep comes in a submenu
  }
  struct named {
    std::wstring_view name;
    menu_item item;
  };
  static constexpr named KEPT[] = {
      {L"cut", menu_item::cut},
      {L"copy", menu_item::copy},
      {L"paste", menu_item::paste},
      {L"selectAll", menu_item::select_all},
      {L"spellCheck", menu_item::spelling_guess},
      {L"copyLink", menu_item::copy_link},
      {L"copyLinkLocation", menu_item::copy_link},
  };
  for (const auto& kept : KEPT) {
    if (kept.name == name) {
      return kept.item;
    }
  }
  return menu_item::other;
}

page_policy::page_policy() : question_(&ask_in_dialog) {
  live_policies().insert(this);
}

page_policy::~page_policy() {
  detach();
  live_policies().erase(this);
}

void page_policy::on_permission_requested(ICoreWebView2PermissionRequestedEventArgs& args) {
  COREWEBVIEW2_PERMISSION_KIND kind = COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION;
  com::task_string uri;
  permission_request request;
  if (SUCCEEDED(args.get_PermissionKind(&kind))) {
    request.kind = permission_kind_of(kind);
  }
  // The requesting frame's address, as the engine has it; one we cannot read asks for nothing.
  if (SUCCEEDED(args.get_Uri(uri.put()))) {
    if (const auto parsed = url::parse(platform::from_wide(uri.get()))) {
      request.requester = parsed->origin();
    }
  }
  switch (decide_permission(request, game_)) {
    case permission_decision::ask:
      ask(args, request.kind);
      return;
    case permission_decision::allow:
      settle(args, true);
      return;
    case permission_decision::deny:
      // Media that starts with sound in any other frame gets what the engine does by default.
      if (request.kind != permission_kind::autoplay) {
        settle(args, false);  // silently: no prompt
      }
      return;
  }
}

std::optional<bool> page_policy::answer_for(permission_kind kind) const {
  if (kind == permission_kind::camera) {
    return camera_allowed_;
  }
  if (kind == permission_kind::microphone) {
    return microphone_allowed_;
  }
  return false;  // nothing else is asked
}

void page_policy::ask(ICoreWebView2PermissionRequestedEventArgs& args, permission_kind kind) {
  if (const std::optional<bool> earlier = answer_for(kind)) {
    settle(args, *earlier);
    return;
  }
  // Requests wait for the question: those that come before it shows join it (a page's one call
  // for the camera and the microphone raises two), and those that come while it is open take its
  // answer, or the next question's.
  com::ptr<ICoreWebView2Deferral> deferral;
  if (FAILED(args.GetDeferral(deferral.put())) || !deferral) {
    settle(args, false);
    return;
  }
  waiting_.push_back(waiting{com::ptr<ICoreWebView2PermissionRequestedEventArgs>::share(&args),
                             std::move(deferral), kind});
  schedule_question();
}

void page_policy::schedule_question() {
  if (asking_ || question_timer_ != 0 || waiting_.empty()) {
    return;
  }
  question_timer_ = SetTimer(nullptr, 0, USER_TIMER_MINIMUM, &page_policy::on_question_due);
  if (question_timer_ == 0) {
    answer_waiting(false);
    return;
  }
  question_timers()[question_timer_] = this;
}

// Every waiting request whose kind has an answer gets it; `otherwise` answers the rest, or they
// keep waiting when there is none.
void page_policy::answer_waiting(std::optional<bool> otherwise) {
  std::vector<waiting> still;
  for (waiting& request : std::exchange(waiting_, {})) {
    const std::optional<bool> answer = answer_for(request.kind);
    if (answer || otherwise) {
      settle(*request.args.get(), answer ? *answer : *otherwise);
      request.deferral->Complete();
    } else {
      still.push_back(std::move(request));
    }
  }
  waiting_ = std::move(still);
}

// From the loop: the dialog runs a message loop of its own, which no engine handler may.
void CALLBACK page_policy::on_question_due(HWND /*hwnd*/, UINT /*message*/, UINT_PTR id,
                                           DWORD /*time*/) {
  const auto due = take_timer(question_timers(), id);
  if (!due) {
    return;
  }
  page_policy* self = *due;
  self->question_timer_ = 0;
  const bool camera =
      std::any_of(self->waiting_.begin(), self->waiting_.end(),
                  [](const waiting& w) { return w.kind == permission_kind::camera; });
  const bool microphone =
      std::any_of(self->waiting_.begin(), self->waiting_.end(),
                  [](const waiting& w) { return w.kind == permission_kind::microphone; });
  if (!camera && !microphone) {
    return;
  }
  const capture_devices devices = camera && microphone ? capture_devices::camera_and_microphone
                                  : camera             ? capture_devices::camera
                                                       : capture_devices::microphone;
  self->asking_ = true;
  const bool allowed = self->question_(self->owner_, devices);
  // The window, and this policy with it, may have gone while the dialog was open: detach answered
  // every request no.
  if (!live_policies().contains(self)) {
    return;
  }
  self->asking_ = false;
  if (camera) {
    self->camera_allowed_ = allowed;
  }
  if (microphone) {
    self->microphone_allowed_ = allowed;
  }
  self->answer_waiting(std::nullopt);
  self->schedule_question();  // a kind that came while the dialog was open
}

void page_policy::attach(ICoreWebView2* view, const url::origin& game, HWND owner) {
  detach();
  if (view == nullptr) {
    return;
  }
  game_ = game;
  owner_ = owner;

  com::ptr<ICoreWebView2Settings> settings;
  if (SUCCEEDED(view->get_Settings(settings.put())) && settings) {
    // The inspector is for developers: a release build has none (no key, no menu item opens it).
#ifdef NDEBUG
    settings->put_AreDevToolsEnabled(FALSE);
#else
    settings->put_AreDevToolsEnabled(TRUE);
#endif
    settings->put_IsStatusBarEnabled(FALSE);
  }
  allow_game_sound(*view, game);
}

// No frame starts another program: the top frame's own navigations never get here (only http and
// https pass the navigation filter), and every other frame's are refused.
void page_policy::on_external_scheme(ICoreWebView2LaunchingExternalUriSchemeEventArgs& args) {
  args.put_Cancel(TRUE);
}

void page_policy::on_context_menu(ICoreWebView2ContextMenuRequestedEventArgs& args) {
  filter_menu(args);
}

void page_policy::detach() {
  if (question_timer_ != 0) {
    KillTimer(nullptr, question_timer_);
    question_timers().erase(question_timer_);
    question_timer_ = 0;
  }
  answer_waiting(false);
}

}  // namespace velk::shell::win32
