#include "shell/win32/webview2/downloads.h"

// clang-format off
#include <windows.h>
#include <commdlg.h>
#include <knownfolders.h>
#include <shlobj.h>
#include <shlwapi.h>
// clang-format on

#include <algorithm>
#include <iterator>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "platform/windows/win32_text.h"
#include "shell/downloads.h"
#include "shell/win32/webview2/thread_timers.h"

namespace velk::shell::win32 {

namespace {

// Enough for every navigation between a click and the download it starts; older ones no longer
// matter.
constexpr std::size_t RECENT_NAVIGATIONS = 64;

// The policies that exist: a dialog's answer reaches its policy only if it still does.
std::set<const download_policy*>& live_policies() {
  static std::set<const download_policy*> policies;
  return policies;
}

// The policies waiting for their dialog's turn in the loop, by thread timer.
std::map<UINT_PTR, download_policy*>& dialog_timers() {
  static std::map<UINT_PTR, download_policy*> timers;
  return timers;
}

std::wstring downloads_folder() {
  PWSTR path = nullptr;
  std::wstring folder;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Downloads, KF_FLAG_DEFAULT, nullptr, &path)) &&
      path != nullptr) {
    folder = path;
  }
  CoTaskMemFree(path);
  return folder;
}

// The name the engine suggests (the last part of its default path), made safe as on every
// platform, and without the characters no Windows file name may hold.
std::wstring offered_name(const wchar_t* engine_path) {
  std::string name = safe_download_name(platform::from_wide(PathFindFileNameW(engine_path)));
  for (char& c : name) {
    if (c == '<' || c == '>' || c == ':' || c == '"' || c == '|' || c == '?' || c == '*') {
      c = '_';
    }
  }
  return platform::to_wide(name);
}

// The system's save dialog: it asks before an existing file is replaced, and adds nothing to the
// recent files.
std::optional<std::wstring> ask_in_dialog(HWND owner, const std::wstring& folder,
                                          const std::wstring& name) {
  std::vector<wchar_t> file(32768, L'\0');
  name.copy(file.data(), std::min(name.size(), file.size() - 1));
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof(dialog);
  dialog.hwndOwner = owner;
  dialog.lpstrFile = file.data();
  dialog.nMaxFile = static_cast<DWORD>(file.size());
  dialog.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
  dialog.Flags = OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOREADONLYRETURN |
                 OFN_NOCHANGEDIR | OFN_DONTADDTORECENT | OFN_HIDEREADONLY;
  if (GetSaveFileNameW(&dialog) == FALSE) {
    return std::nullopt;
  }
  return std::wstring(file.data());
}

void refuse(ICoreWebView2DownloadStartingEventArgs& args) {
  args.put_Cancel(TRUE);
  args.put_Handled(TRUE);
}

}  // namespace

download_policy::download_policy() : question_(&ask_in_dialog) {
  live_policies().insert(this);
}

download_policy::~download_policy() {
  detach();
  live_policies().erase(this);
}

void download_policy::attach(const url::origin& game, HWND owner) {
  detach();
  game_ = game;
  owner_ = owner;
}

void download_policy::detach() {
  if (dialog_timer_ != 0) {
    KillTimer(nullptr, dialog_timer_);
    dialog_timers().erase(dialog_timer_);
    dialog_timer_ = 0;
  }
  for (const waiting& unasked : std::exchange(waiting_, {})) {
    refuse(*unasked.args.get());
    unasked.deferral->Complete();
  }
  recent_.clear();
  press_in_top_ = false;
}

void download_policy::navigation_started(std::string address, bool by_user, std::string referrer) {
  recent_.push_back({std::move(address), by_user, std::move(referrer)});
  if (recent_.size() > RECENT_NAVIGATIONS) {
    recent_.pop_front();
  }
}

bool download_policy::may_offer(ICoreWebView2& view, const std::string& address) {
  // The main frame's latest navigation to that address, used once.
  const auto found = std::find_if(recent_.rbegin(), recent_.rend(),
                                  [&address](const auto& kept) { return kept.address == address; });
  if (found == recent_.rend()) {
    return false;  // not the main frame's navigation: a subframe's, or a script's own download
  }
  const started_navigation started = *found;
  recent_.erase(std::next(found).base());
  com::task_string page;
  if (FAILED(view.get_Source(page.put()))) {
    return false;
  }
  const std::string shown = platform::from_wide(page.get());
  download_facts facts;
  facts.page = shown;
  facts.address = address;
  facts.user_activation = started.by_user && press_in_top_;
  facts.fetch_dest = "document";
  if (!started.referrer.empty()) {
    facts.referrer = started.referrer;
  }
  return may_offer_download(facts, game_);
}

void download_policy::on_download_starting(ICoreWebView2& view,
                                           ICoreWebView2DownloadStartingEventArgs& args) {
  com::ptr<ICoreWebView2DownloadOperation> operation;
  com::task_string uri;
  if (FAILED(args.get_DownloadOperation(operation.put())) || !operation ||
      FAILED(operation->get_Uri(uri.put())) || !may_offer(view, platform::from_wide(uri.get()))) {
    refuse(args);
    return;
  }
  args.put_Handled(TRUE);  // the engine's downloads list never shows
  com::ptr<ICoreWebView2Deferral> deferral;
  if (FAILED(args.GetDeferral(deferral.put())) || !deferral) {
    refuse(args);
    return;
  }
  waiting_.push_back(
      {com::ptr<ICoreWebView2DownloadStartingEventArgs>::share(&args), std::move(deferral)});
  ask_next();
}

// The dialog is shown from the loop: it runs a message loop of its own, which no engine handler
// may.
void download_policy::ask_next() {
  if (asking_ || dialog_timer_ != 0 || waiting_.empty()) {
    return;
  }
  dialog_timer_ = SetTimer(nullptr, 0, USER_TIMER_MINIMUM, &download_policy::on_dialog_due);
  if (dialog_timer_ == 0) {
    detach();
    return;
  }
  dialog_timers()[dialog_timer_] = this;
}

void CALLBACK download_policy::on_dialog_due(HWND /*hwnd*/, UINT /*message*/, UINT_PTR id,
                                             DWORD /*time*/) {
  const auto due = take_timer(dialog_timers(), id);
  if (!due) {
    return;
  }
  download_policy* self = *due;
  self->dialog_timer_ = 0;
  if (self->waiting_.empty()) {
    return;
  }
  const waiting asked = std::move(self->waiting_.front());
  self->waiting_.pop_front();
  com::task_string engine_path;
  asked.args->get_ResultFilePath(engine_path.put());
  std::wstring folder = downloads_folder();
  if (folder.empty()) {
    std::wstring parent = engine_path.get();
    PathRemoveFileSpecW(parent.data());
    folder = parent.c_str();
  }
  self->asking_ = true;
  const std::optional<std::wstring> chosen =
      self->question_(self->owner_, folder, offered_name(engine_path.get()));
  // The window, and this policy with it, may have gone while the dialog was open.
  const bool live = live_policies().contains(self);
  if (chosen && live) {
    asked.args->put_ResultFilePath(chosen->c_str());
  } else {
    asked.args->put_Cancel(TRUE);  // cancelled: nothing is written
  }
  asked.deferral->Complete();
  if (live) {
    self->asking_ = false;
    self->ask_next();
  }
}

}  // namespace velk::shell::win32
