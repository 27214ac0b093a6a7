/*
 * Imitates the WebView2 runtime inside the test process, so that host code can be driven through
 * its COM callbacks without a browser. The loader functions and the environment park the host's
 * completion handlers in pending slots, and runtime::complete_creation later runs them with the
 * objects that runtime::reset built, so reset has to come first. After that the host calls the
 * webview and controller, which record what they were given, while tests raise events that hand
 * argument objects to the registered handlers and read back the decisions left there. Events run
 * synchronously on the calling thread, except that a download may settle later through its
 * deferrals. The runtime object is shared by everything here, and its journal and observer show
 * the order of calls across settings, profile, view and controller.
 */
#include "webview2_fakes.h"

#include <algorithm>
#include <cwchar>
#include <initializer_list>
#include <iterator>

#include "platform/windows/win32_text.h"

namespace velk::fake {

namespace {

// A navigation's request headers as the host sees them when it starts: the engine adds the
// Referer later, with the network request, so none is among them.
class request_headers final
    : public object<stub_ICoreWebView2HttpRequestHeaders, ICoreWebView2HttpRequestHeaders> {
 public:
  // Contains and GetHeader have to agree: the first reports no header for whatever name is asked,
  // and the second fails with a null string, so a host that skips the check still has nothing to
  // free.
  HRESULT STDMETHODCALLTYPE Contains(LPCWSTR /*name*/, BOOL* out) override {
    *out = FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR /*name*/, LPWSTR* out) override {
    *out = nullptr;
    return E_INVALIDARG;
  }
};

// Carries one NavigationStarting event. A redirect gets a new object with the same id and
// redirected_ set, which is how the host can tie both events to one navigation.
class navigation_args final : public object<stub_ICoreWebView2NavigationStartingEventArgs,
                                            ICoreWebView2NavigationStartingEventArgs> {
 public:
  navigation_args(std::wstring uri, bool redirected, UINT64 id, bool by_user)
      : uri_(std::move(uri)), redirected_(redirected), id_(id), by_user_(by_user) {}
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* out) override {
    *out = by_user_ ? TRUE : FALSE;
    return S_OK;
  }
  // Each call makes a new header object and passes its first reference to the caller, so nothing
  // is kept here and the caller has to release it.
  HRESULT STDMETHODCALLTYPE get_RequestHeaders(ICoreWebView2HttpRequestHeaders** out) override {
    *out = new request_headers;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* out) override {
    *out = id_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override {
    *out = task_copy(uri_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* out) override {
    *out = redirected_ ? TRUE : FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL value) override {
    cancelled = value != FALSE;
    return S_OK;
  }
  // Public so that the raising method can read the host's decision once Invoke has returned. The
  // last put_Cancel counts, so a handler can also take a cancellation back.
  bool cancelled = false;

 private:
  std::wstring uri_;
  bool redirected_;
  UINT64 id_;
  bool by_user_;
};

class completed_args final : public object<stub_ICoreWebView2NavigationCompletedEventArgs2,
                                           ICoreWebView2NavigationCompletedEventArgs,
                                           ICoreWebView2NavigationCompletedEventArgs2> {
 public:
  // A status: failed with it; nothing: loaded.
  completed_args(UINT64 id, std::optional<COREWEBVIEW2_WEB_ERROR_STATUS> status, int http_status)
      : id_(id), status_(status), http_status_(http_status) {}
  HRESULT STDMETHODCALLTYPE get_HttpStatusCode(int* out) override {
    *out = http_status_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* out) override {
    *out = id_;
    return S_OK;
  }
  // Success is the absence of a status, so the two getters cannot contradict each other: without a
  // status this gives TRUE and get_WebErrorStatus gives UNKNOWN, and with one this gives FALSE and
  // the status itself.
  HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* out) override {
    *out = status_ ? FALSE : TRUE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* out) override {
    *out = status_.value_or(COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN);
    return S_OK;
  }

 private:
  UINT64 id_;
  std::optional<COREWEBVIEW2_WEB_ERROR_STATUS> status_;
  int http_status_;
};

// A download's event: settled when the handler returns, or, after a deferral, when that completes;
// the engine then saves to the result path unless the download was cancelled.
class download_args;

// Holds a reference to the event arguments, which keeps them alive after raise_download has
// dropped its own. The members are defined further down because they need the complete
// download_args type.
class download_deferral final : public object<stub_ICoreWebView2Deferral, ICoreWebView2Deferral> {
 public:
  explicit download_deferral(download_args* args);
  HRESULT STDMETHODCALLTYPE Complete() override;

 private:
  ptr<download_args> args_;
};

class download_operation final
    : public object<stub_ICoreWebView2DownloadOperation, ICoreWebView2DownloadOperation> {
 public:
  explicit download_operation(std::wstring uri) : uri_(std::move(uri)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override {
    *out = task_copy(uri_);
    return S_OK;
  }

 private:
  std::wstring uri_;
};

// Collects the host's decisions in result_ and reports them once through settled_. The host's
// setters, the deferrals and the raising code all work on this one object, and settle decides when
// the result is final.
class download_args final : public object<stub_ICoreWebView2DownloadStartingEventArgs,
                                          ICoreWebView2DownloadStartingEventArgs> {
 public:
  download_args(std::wstring uri, std::wstring path,
                std::function<void(const webview::download_result&)> settled)
      : operation_(ptr<download_operation>::adopt(new download_operation(std::move(uri)))),
        settled_(std::move(settled)),
        thread_(GetCurrentThreadId()) {
    result_.path = std::move(path);
  }
  HRESULT STDMETHODCALLTYPE get_DownloadOperation(ICoreWebView2DownloadOperation** out) override {
    // The getter hands out a reference of the caller's own, as COM requires. Without the AddRef
    // the caller's Release would take away the one operation_ relies on.
    operation_->AddRef();
    *out = operation_.get();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* out) override {
    *out = result_.cancelled ? TRUE : FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL value) override {
    result_.cancelled = value != FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR* out) override {
    *out = task_copy(result_.path);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_ResultFilePath(LPCWSTR value) override {
    // A null path is stored as an empty one, because a std::wstring cannot be assigned from a null
    // pointer.
    result_.path = value == nullptr ? L"" : value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* out) override {
    *out = result_.handled ? TRUE : FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override {
    result_.handled = value != FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** out) override {
    // Counting rather than flagging lets a handler take several deferrals, each of which has to
    // complete before the event settles. The deferred flag stays set in the result even if the
    // deferral completes before the handler returns.
    ++deferrals_;
    result_.deferred = true;
    *out = new download_deferral(this);
    return S_OK;
  }
  // The handler returned; the event is done unless a deferral holds it.
  void returned() {
    returned_ = true;
    settle();
  }
  void completed() {
    ++completions_;
    // The flag can only turn from true to false: one completion on a thread other than the one
    // that raised the event is enough, and later ones on the right thread do not restore it. It
    // has to be updated before settle, which may hand the result out at once.
    result_.on_ui_thread = result_.on_ui_thread && GetCurrentThreadId() == thread_;
    settle();
  }

 private:
  // Called after the handler returns and after each completion, whichever comes last. With two
  // deferrals and one completed inside the handler, returned() finds 1 >= 2 false and waits, and
  // the second completion makes it 2 >= 2 and reports. With no deferral 0 >= 0 holds, so
  // returned() reports immediately. A deferral that is never completed keeps the result from being
  // reported.
  void settle() {
    if (returned_ && completions_ >= deferrals_ && !done_) {
      // Set before the callback runs, so that a call coming back into this object from settled_
      // cannot report a second time.
      done_ = true;
      if (settled_) {
        settled_(result_);
      }
    }
  }
  ptr<download_operation> operation_;
  std::function<void(const webview::download_result&)> settled_;
  webview::download_result result_;
  // The thread that constructed the arguments, and so raised the event; completions are compared
  // with it.
  DWORD thread_;
  int deferrals_ = 0;
  int completions_ = 0;
  bool returned_ = false;
  bool done_ = false;
};

download_deferral::download_deferral(download_args* args)
    : args_(ptr<download_args>::share(args)) {}

HRESULT download_deferral::Complete() {
  // Emptying args_ first makes a second Complete on the same deferral a no-op that still returns
  // S_OK, so it cannot count twice. The exchanged pointer lives until the end of the statement and
  // keeps the arguments alive while completed() runs.
  if (args_) {
    std::exchange(args_, {})->completed();
  }
  return S_OK;
}

class request_object final
    : public object<stub_ICoreWebView2WebResourceRequest, ICoreWebView2WebResourceRequest> {
 public:
  explicit request_object(std::wstring uri) : uri_(std::move(uri)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override {
    *out = task_copy(uri_);
    return S_OK;
  }

 private:
  std::wstring uri_;
};

// Carries one intercepted request to the host and brings the answer back. A handler that never
// calls put_Response leaves answer empty, which webview::request reports as no response.
class request_args final : public object<stub_ICoreWebView2WebResourceRequestedEventArgs,
                                         ICoreWebView2WebResourceRequestedEventArgs> {
 public:
  explicit request_args(std::wstring uri)
      : request_(ptr<request_object>::adopt(new request_object(std::move(uri)))) {}
  HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** out) override {
    request_->AddRef();
    *out = request_.get();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* value) override {
    // The arguments keep the response after the handler has let go of it, since webview::request
    // reads it only once Invoke has returned.
    answer = ptr<ICoreWebView2WebResourceResponse>::share(value);
    return S_OK;
  }
  ptr<ICoreWebView2WebResourceResponse> answer;

 private:
  ptr<request_object> request_;
};

class message_args final : public object<stub_ICoreWebView2WebMessageReceivedEventArgs,
                                         ICoreWebView2WebMessageReceivedEventArgs> {
 public:
  // A text of nullopt means the page posted something other than a string, which is different from
  // an empty string: the empty one is read successfully.
  message_args(std::wstring source, std::optional<std::wstring> text)
      : source_(std::move(source)), text_(std::move(text)) {}
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* out) override {
    *out = task_copy(source_);
    return S_OK;
  }
  // A message that is not a string cannot be read as one.
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* out) override {
    if (!text_) {
      *out = nullptr;
      return E_INVALIDARG;
    }
    *out = task_copy(*text_);
    return S_OK;
  }

 private:
  std::wstring source_;
  std::optional<std::wstring> text_;
};

class new_window_args final : public object<stub_ICoreWebView2NewWindowRequestedEventArgs,
                                            ICoreWebView2NewWindowRequestedEventArgs> {
 public:
  new_window_args(std::wstring uri, bool by_user) : uri_(std::move(uri)), by_user_(by_user) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override {
    *out = task_copy(uri_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* out) override {
    *out = by_user_ ? TRUE : FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override {
    handled = value != FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2* value) override {
    // Just the fact that a window was supplied is kept, not the window itself, so no reference is
    // taken here.
    window_given = value != nullptr;
    return S_OK;
  }
  bool handled = false;
  bool window_given = false;

 private:
  std::wstring uri_;
  bool by_user_;
};

// The runtime matches filters as wildcard patterns; ours end in one "*".
bool matches(const std::wstring& pattern, const std::wstring& uri) {
  if (!pattern.empty() && pattern.back() == L'*') {
    return uri.starts_with(std::wstring_view(pattern).substr(0, pattern.size() - 1));
  }
  return uri == pattern;
}

// The journal gets the bare name and the observer also gets the detail: put_IsVisible(TRUE) adds
// "visible" to the journal and sends "visible 1" to the observer. Tests that compare journals
// therefore depend on order alone, not on values. The observer is called even when there is no
// journal.
void note(std::vector<std::string>* journal, const char* what, const std::string& detail = {}) {
  if (journal != nullptr) {
    journal->emplace_back(what);
  }
  if (const auto& observer = the_runtime().observer) {
    observer(detail.empty() ? std::string(what) : std::string(what) + " " + detail);
  }
}

class process_failed_args final
    : public object<stub_ICoreWebView2ProcessFailedEventArgs, ICoreWebView2ProcessFailedEventArgs> {
 public:
  explicit process_failed_args(COREWEBVIEW2_PROCESS_FAILED_KIND kind) : kind_(kind) {}
  HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* out) override {
    *out = kind_;
    return S_OK;
  }

 private:
  COREWEBVIEW2_PROCESS_FAILED_KIND kind_;
};

// The runtime's event arguments for a key, with the newer runtime's switch for the engine's own
// action on it.
class accelerator_args final : public object<stub_ICoreWebView2AcceleratorKeyPressedEventArgs2,
                                             ICoreWebView2AcceleratorKeyPressedEventArgs,
                                             ICoreWebView2AcceleratorKeyPressedEventArgs2> {
 public:
  accelerator_args(UINT key, bool has_switch) : key_(key), has_switch_(has_switch) {}
  // Refusing the second interface is how an older runtime is imitated: the host has to find out by
  // asking and cope without the switch. Other interfaces go to the base class, so the first
  // version of the arguments stays available.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!has_switch_ && IsEqualIID(iid, __uuidof(ICoreWebView2AcceleratorKeyPressedEventArgs2))) {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    return object::QueryInterface(iid, out);
  }
  HRESULT STDMETHODCALLTYPE get_KeyEventKind(COREWEBVIEW2_KEY_EVENT_KIND* out) override {
    *out = COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_VirtualKey(UINT* out) override {
    *out = key_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* out) override {
    *out = handled ? TRUE : FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override {
    handled = value != FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsBrowserAcceleratorKeyEnabled(BOOL* out) override {
    *out = browser_key_enabled ? TRUE : FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_IsBrowserAcceleratorKeyEnabled(BOOL value) override {
    browser_key_enabled = value != FALSE;
    return S_OK;
  }
  bool handled = false;
  bool browser_key_enabled = true;  // the runtime's default

 private:
  UINT key_;
  bool has_switch_;
};

}  // namespace

// Takes the text between the marker and the next quotation mark, so a script holding const key =
// "ab12" gives ab12. Without the marker the result is empty. Without a closing quote find returns
// npos, the length becomes larger than the text, and substr stops at the end of the script.
std::string key_of(const std::wstring& entry_script) {
  const std::string text = platform::from_wide(entry_script);
  const std::string marker = "const key = \"";
  const auto at = text.find(marker);
  if (at == std::string::npos) {
    return {};
  }
  const auto start = at + marker.size();
  return text.substr(start, text.find('"', start) - start);
}

// COM string results belong to the caller, who frees them with CoTaskMemFree, so they have to come
// from the matching allocator. The size includes the terminator: "ab" takes three characters, 6
// bytes with Windows' two-byte wchar_t.
LPWSTR task_copy(const std::wstring& text) {
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  auto* out = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  std::wmemcpy(out, text.c_str(), text.size() + 1);
  return out;
}

std::vector<std::uint8_t> read_all(IStream* stream) {
  std::vector<std::uint8_t> bytes;
  LARGE_INTEGER start{};
  // Rewinds first, so the whole content is read wherever the host left the position after writing
  // it. The stream is left at its end.
  stream->Seek(start, STREAM_SEEK_SET, nullptr);
  std::uint8_t chunk[4096];
  for (;;) {
    ULONG got = 0;
    const HRESULT hr = stream->Read(chunk, sizeof(chunk), &got);
    // Appended before the result is checked, since a read can deliver its last bytes along with a
    // status other than S_OK. A stream of 5000 bytes gives 4096, then 904, then 0, which ends the
    // loop.
    bytes.insert(bytes.end(), chunk, chunk + got);
    if (FAILED(hr) || got == 0) {
      break;
    }
  }
  return bytes;
}

// ---- settings ----

HRESULT settings::put_UserAgent(LPCWSTR value) {
  user_agent = value;
  note(journal, "user-agent");
  return S_OK;
}

HRESULT settings::put_IsBuiltInErrorPageEnabled(BOOL value) {
  error_page = value != FALSE;
  note(journal, "error-page", error_page ? "1" : "0");
  return S_OK;
}

// ---- webview ----

HRESULT profile::SetPermissionState(COREWEBVIEW2_PERMISSION_KIND kind, LPCWSTR origin,
                                    COREWEBVIEW2_PERMISSION_STATE state,
                                    ICoreWebView2SetPermissionStateCompletedHandler* h) {
  // The record is kind, origin and state separated by spaces, with both enumerations as numbers:
  // kind 1, origin "app" and state 2 give "1 app 2".
  const std::string text =
      std::to_string(kind) + " " + platform::from_wide(origin) + " " + std::to_string(state);
  states.push_back(text);
  note(journal, "permission-state", text);
  if (h != nullptr) {
    // The completion runs before this method returns, so the host's callback has to cope with
    // being called from inside its own request. The state is recorded by then.
    h->Invoke(S_OK);
  }
  return S_OK;
}

webview::webview()
    : the_settings(ptr<settings>::adopt(new settings)),
      the_profile(ptr<profile>::adopt(new profile)) {}

HRESULT webview::get_Profile(ICoreWebView2Profile** out) {
  // The profile is made in the view's constructor, before runtime::reset gives the view its
  // journal, so the pointer is passed on each time the host fetches the profile. get_Settings does
  // the same.
  the_profile->journal = journal;
  the_profile->AddRef();
  *out = the_profile.get();
  return S_OK;
}
webview::~webview() = default;

HRESULT webview::get_Source(LPWSTR* out) {
  *out = task_copy(current);
  return S_OK;
}

// Each event has one slot, so adding a second handler replaces the first. The token is a fixed
// number, different for each event, so a token handed to the wrong remove method matches nothing
// and leaves the handler in place. removed_handlers counts the matching removals, which lets a
// test check that the host unregistered.
HRESULT webview::add_DownloadStarting(ICoreWebView2DownloadStartingEventHandler* h,
                                      EventRegistrationToken* token) {
  on_download = ptr<ICoreWebView2DownloadStartingEventHandler>::share(h);
  token->value = 8;
  return S_OK;
}

HRESULT webview::remove_DownloadStarting(EventRegistrationToken token) {
  if (token.value == 8) {
    on_download.reset();
    ++removed_handlers;
  }
  return S_OK;
}

void webview::raise_download(const std::wstring& uri, const std::wstring& default_path,
                             std::function<void(const download_result&)> settled) {
  auto args = ptr<download_args>::adopt(new download_args(uri, default_path, std::move(settled)));
  if (on_download) {
    on_download->Invoke(this, args.get());
  }
  // Needed even when no handler is registered: it is what settles the event, then with the default
  // path. If the handler took a deferral, settled runs later, on the thread that completes it.
  args->returned();
}

// Returns whether the download started, not whether the host let it be saved; that comes through
// settled. When the navigation is cancelled, settled is never called.
bool webview::start_download(const std::wstring& uri, bool main_frame, bool by_user,
                             const std::wstring& default_path,
                             std::function<void(const download_result&)> settled,
                             const std::wstring& redirect) {
  if (!main_frame) {
    // A subframe's navigation raises FrameNavigationStarting, which the host does not handle.
    raise_download(uri, default_path, std::move(settled));
    return true;
  }
  // The main frame's: the navigation starts (and is redirected), the response is an attachment,
  // the download starts and the navigation ends without a document; the page stays.
  const UINT64 id = next_navigation_id++;
  std::wstring at = uri;
  // The first pass raises the event for uri and the second for redirect, if there is one. The host
  // can cancel at either step, and at then holds the last address, the one the download reports.
  for (const bool redirected : {false, true}) {
    if (redirected && redirect.empty()) {
      break;
    }
    if (redirected) {
      at = redirect;
    }
    auto args = ptr<navigation_args>::adopt(new navigation_args(at, redirected, id, by_user));
    if (on_navigation) {
      on_navigation->Invoke(this, args.get());
    }
    if (args->cancelled) {
      if (on_completed) {
        // A cancelled navigation still gets its completion, with HTTP status 0 since no response
        // came, so a host that waits for the end of each navigation is not left waiting.
        auto done = ptr<completed_args>::adopt(
            new completed_args(id, COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED, 0));
        on_completed->Invoke(this, done.get());
      }
      return false;
    }
  }
  raise_download(at, default_path, std::move(settled));
  if (on_completed) {
    // Status 200 with an aborted connection is the sign of a response that turned into a download,
    // as opposed to a failed page. current is left alone because the old page stays. The
    // completion does not wait for the host's deferrals.
    auto done = ptr<completed_args>::adopt(
        new completed_args(id, COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED, 200));
    on_completed->Invoke(this, done.get());
  }
  return true;
}

// The source kinds filter arrived with ICoreWebView2_22, so refusing that interface imitates a
// runtime without it and makes the host fall back to the plain filter.
HRESULT webview::QueryInterface(REFIID iid, void** out) {
  if (!has_source_kinds && out != nullptr && IsEqualIID(iid, __uuidof(ICoreWebView2_22))) {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  return object::QueryInterface(iid, out);
}

HRESULT webview::get_Settings(ICoreWebView2Settings** out) {
  the_settings->journal = journal;
  the_settings->AddRef();
  *out = the_settings.get();
  return S_OK;
}

HRESULT webview::Navigate(LPCWSTR uri) {
  navigations.emplace_back(uri);
  note(journal, "navigate");
  // A page can object to being left, so before_unload is asked only when there is one; the first
  // navigation skips it. A refusal starts no navigation and raises no event, yet the call still
  // returns S_OK and stays in navigations.
  if (current.empty() || !before_unload || before_unload(uri)) {
    start_navigation(uri, false);
  }
  return S_OK;
}

HRESULT webview::add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* h,
                                        EventRegistrationToken* token) {
  // Lets a test make the registration fail; the slot and the token are then left untouched.
  if (FAILED(navigation_handler_result)) {
    return navigation_handler_result;
  }
  on_navigation = ptr<ICoreWebView2NavigationStartingEventHandler>::share(h);
  token->value = 1;
  return S_OK;
}

HRESULT webview::remove_NavigationStarting(EventRegistrationToken token) {
  if (token.value == 1) {
    on_navigation.reset();
    ++removed_handlers;
  }
  return S_OK;
}

HRESULT webview::AddScriptToExecuteOnDocumentCreated(
    LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* h) {
  scripts.emplace_back(script);
  note(journal, "script");
  auto handler = ptr<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>::share(h);
  if (hold_script_completions) {
    // Held back until complete_scripts, so a test can see what the host does while a script is not
    // yet confirmed. Otherwise the handler runs before this call returns.
    held_.push_back(std::move(handler));
  } else if (handler) {
    handler->Invoke(S_OK, L"id");
  }
  return S_OK;
}

void webview::complete_scripts() {
  // The list is emptied before the handlers run. A handler that adds another script while
  // completions are held then appends to the new list, not to the one being walked, and waits for
  // the next call.
  for (auto& handler : std::exchange(held_, {})) {
    if (handler) {
      handler->Invoke(S_OK, L"id");
    }
  }
}

HRESULT webview::AddWebResourceRequestedFilter(LPCWSTR uri,
                                               COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
  // No source kinds marks the plain filter, which request() applies to the main document alone.
  filters.push_back({uri, context, std::nullopt});
  return S_OK;
}

HRESULT webview::AddWebResourceRequestedFilterWithRequestSourceKinds(
    LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
    COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS kinds) {
  filters.push_back({uri, context, kinds});
  return S_OK;
}

// The script runs in the page, which may answer later through its messages; its own result is
// whatever a promise serialises to.
HRESULT webview::ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* h) {
  executed.emplace_back(script);
  note(journal, "execute-script");
  // The hook runs before the completion handler, so messages the script posts from it reach the
  // host ahead of the script's own result.
  if (on_execute) {
    on_execute(script);
  }
  if (h != nullptr) {
    h->Invoke(S_OK, L"{}");
  }
  return S_OK;
}

HRESULT webview::add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* h,
                                          EventRegistrationToken* token) {
  on_request = ptr<ICoreWebView2WebResourceRequestedEventHandler>::share(h);
  token->value = 2;
  return S_OK;
}

HRESULT webview::remove_WebResourceRequested(EventRegistrationToken token) {
  if (token.value == 2) {
    on_request.reset();
    ++removed_handlers;
  }
  return S_OK;
}

HRESULT webview::add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* h,
                                        EventRegistrationToken* token) {
  on_message = ptr<ICoreWebView2WebMessageReceivedEventHandler>::share(h);
  token->value = 3;
  return S_OK;
}

HRESULT webview::remove_WebMessageReceived(EventRegistrationToken token) {
  if (token.value == 3) {
    on_message.reset();
    ++removed_handlers;
  }
  return S_OK;
}

HRESULT webview::PostWebMessageAsString(LPCWSTR message) {
  posted.emplace_back(message);
  return S_OK;
}

HRESULT webview::add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* h,
                                        EventRegistrationToken* token) {
  on_new_window = ptr<ICoreWebView2NewWindowRequestedEventHandler>::share(h);
  token->value = 4;
  return S_OK;
}

HRESULT webview::remove_NewWindowRequested(EventRegistrationToken token) {
  if (token.value == 4) {
    on_new_window.reset();
    ++removed_handlers;
  }
  return S_OK;
}

HRESULT webview::add_ContainsFullScreenElementChanged(
    ICoreWebView2ContainsFullScreenElementChangedEventHandler* h, EventRegistrationToken* token) {
  on_fullscreen = ptr<ICoreWebView2ContainsFullScreenElementChangedEventHandler>::share(h);
  token->value = 5;
  return S_OK;
}

HRESULT webview::remove_ContainsFullScreenElementChanged(EventRegistrationToken token) {
  if (token.value == 5) {
    on_fullscreen.reset();
    ++removed_handlers;
  }
  return S_OK;
}

HRESULT webview::get_ContainsFullScreenElement(BOOL* out) {
  *out = fullscreen ? TRUE : FALSE;
  return S_OK;
}

HRESULT webview::add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* h,
                                   EventRegistrationToken* token) {
  on_process_failed = ptr<ICoreWebView2ProcessFailedEventHandler>::share(h);
  token->value = 6;
  return S_OK;
}

HRESULT webview::remove_ProcessFailed(EventRegistrationToken token) {
  if (token.value == 6) {
    on_process_failed.reset();
    ++removed_handlers;
  }
  return S_OK;
}

// The runtime loads the current page again, which starts a navigation like any other.
HRESULT webview::Reload() {
  ++reloads;
  note(journal, "reload");
  // With no page loaded the call is counted and noted but starts nothing. before_unload is not
  // asked here, unlike in Navigate.
  if (!current.empty()) {
    start_navigation(current, false);
  }
  return S_OK;
}

// Raises the event and changes nothing else: current is kept, so a host that answers with Reload
// navigates to the same page again.
void webview::fail_process(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
  auto args = ptr<process_failed_args>::adopt(new process_failed_args(kind));
  if (on_process_failed) {
    on_process_failed->Invoke(this, args.get());
  }
}

// Reports what the host decided about the window. Without a handler both flags stay false.
webview::new_window_outcome webview::request_new_window(const std::wstring& uri, bool by_user) {
  auto args = ptr<new_window_args>::adopt(new new_window_args(uri, by_user));
  if (on_new_window) {
    on_new_window->Invoke(this, args.get());
  }
  return {args->handled, args->window_given};
}

void webview::set_fullscreen(bool on) {
  // Changed before the event, because the event carries no arguments and the host has to ask
  // get_ContainsFullScreenElement for the new value.
  fullscreen = on;
  if (on_fullscreen) {
    on_fullscreen->Invoke(this, nullptr);
  }
}

// Runs one navigation from start to completion before returning. The result says whether the host
// allowed it, not whether the page loaded: if outcome gives an error, this returns true while the
// completion reports failure.
bool webview::start_navigation(const std::wstring& uri, bool redirected, bool by_user) {
  const UINT64 id = next_navigation_id++;
  auto args = ptr<navigation_args>::adopt(new navigation_args(uri, redirected, id, by_user));
  if (on_navigation) {
    on_navigation->Invoke(this, args.get());
  }
  const bool allowed = !args->cancelled;
  // Cancellation decides first, so outcome is asked only about navigations the host let through.
  // Without an outcome function an allowed navigation succeeds.
  const std::optional<COREWEBVIEW2_WEB_ERROR_STATUS> status =
      !allowed ? COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED
               : (outcome ? outcome(uri) : std::nullopt);
  if (allowed) {
    // Set even when the load then fails, so get_Source and Reload refer to the address that
    // failed. It comes before after_navigation and the completion, so both see the new address.
    current = uri;
  }
  if (after_navigation) {
    after_navigation(uri, allowed);
  }
  if (on_completed) {
    auto done = ptr<completed_args>::adopt(new completed_args(id, status, 0));
    on_completed->Invoke(this, done.get());
  }
  return allowed;
}

HRESULT webview::NavigateToString(LPCWSTR html) {
  shown_pages.emplace_back(html);
  const std::string text = platform::from_wide(html);
  // Finds the page's language for the observer. In the text a lang="de" the match is at 2, the
  // value starts at 2 + 6 = 8 and the closing quote is at 10, so the length is 10 - 2 - 6 = 2 and
  // the detail reads lang=de. A page without the attribute is noted without detail.
  const auto at = text.find("lang=\"");
  note(journal, "show-page",
       at == std::string::npos ? ""
                               : "lang=" + text.substr(at + 6, text.find('"', at + 6) - at - 6));
  // Showing a string is a navigation too: the host gets both events, may cancel it, and finds
  // about:blank as the source afterwards.
  start_navigation(L"about:blank", false);
  return S_OK;
}

HRESULT webview::add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler* h,
                                         EventRegistrationToken* token) {
  on_completed = ptr<ICoreWebView2NavigationCompletedEventHandler>::share(h);
  token->value = 7;
  return S_OK;
}

HRESULT webview::remove_NavigationCompleted(EventRegistrationToken token) {
  if (token.value == 7) {
    on_completed.reset();
    ++removed_handlers;
  }
  return S_OK;
}

// Gives the response the host would serve, or nullopt when the request would go to the network: no
// filter covers it, no handler is registered, or the handler gave no answer.
std::optional<response_record> webview::request(const std::wstring& uri, bool from_frame) {
  bool filtered = false;
  for (const auto& f : filters) {
    // A filter with source kinds covers the page and its frames alike if its mask has the document
    // bit, and neither without it. A plain filter covers only requests from the main document, so
    // a host relying on it gets nothing for from_frame.
    const bool covers_source =
        f.kinds ? (*f.kinds & COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT) != 0
                : !from_frame;
    filtered = filtered || (f.context == COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL && covers_source &&
                            matches(f.uri, uri));
  }
  if (!filtered || !on_request) {
    return std::nullopt;
  }
  auto args = ptr<request_args>::adopt(new request_args(uri));
  on_request->Invoke(this, args.get());
  if (!args->answer) {
    return std::nullopt;
  }
  // The cast relies on the answer coming from environment::CreateWebResourceResponse, which makes
  // objects of this type. The record is copied out before args releases the response.
  return static_cast<response*>(args->answer.get())->record;
}

std::vector<std::wstring> webview::post_from_page(const std::wstring& source,
                                                  std::optional<std::wstring> text) {
  // Marks where this message's replies begin. If posted held 2 entries and the handler adds one,
  // only the third is returned. Replies sent after the handler returns are found in posted alone,
  // and the handler must not shrink that list.
  const std::size_t before = posted.size();
  auto args = ptr<message_args>::adopt(new message_args(source, std::move(text)));
  if (on_message) {
    on_message->Invoke(this, args.get());
  }
  return {posted.begin() + static_cast<std::ptrdiff_t>(before), posted.end()};
}

// ---- controller ----

HRESULT controller::put_IsVisible(BOOL value) {
  visible = value != FALSE;
  note(journal, "visible", visible ? "1" : "0");
  return S_OK;
}

// The noted numbers are the four edges in the order left, top, right, bottom, not a position and a
// size.
HRESULT controller::put_Bounds(RECT value) {
  bounds = value;
  note(journal, "bounds",
       std::to_string(value.left) + "," + std::to_string(value.top) + "," +
           std::to_string(value.right) + "," + std::to_string(value.bottom));
  return S_OK;
}

HRESULT controller::MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) {
  ++focus_moves;
  note(journal, "move-focus",
       reason == COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC ? "programmatic" : "other");
  return S_OK;
}

HRESULT controller::NotifyParentWindowPositionChanged() {
  ++moves;
  note(journal, "parent-moved");
  return S_OK;
}

HRESULT controller::Close() {
  // Only the flag changes; the view and the handlers stay, so a test can still look at them after
  // the host has closed the controller.
  closed = true;
  note(journal, "close");
  return S_OK;
}

HRESULT controller::add_AcceleratorKeyPressed(ICoreWebView2AcceleratorKeyPressedEventHandler* h,
                                              EventRegistrationToken* token) {
  on_accelerator = ptr<ICoreWebView2AcceleratorKeyPressedEventHandler>::share(h);
  token->value = 9;
  return S_OK;
}

HRESULT controller::remove_AcceleratorKeyPressed(EventRegistrationToken token) {
  if (token.value == 9) {
    on_accelerator.reset();
  }
  return S_OK;
}

// The modifiers are the thread's key state while the event runs, as for a real key message.
controller::key_outcome controller::press_key(UINT key, bool ctrl, bool shift, bool alt) {
  // Kept to be put back after the event, so that one simulated key press does not leave modifiers
  // down for the next test on this thread.
  BYTE saved[256]{};
  GetKeyboardState(saved);
  BYTE held[256]{};
  std::copy(std::begin(saved), std::end(saved), std::begin(held));
  const auto set = [&held](std::initializer_list<int> keys, bool down) {
    for (const int k : keys) {
      // The high bit, 0x80, is what GetKeyState reports as down. Both the general and the left key
      // are set, so a host asking for either sees the same. With ctrl alone, VK_CONTROL and
      // VK_LCONTROL become 0x80 while shift and alt become 0.
      held[k] = down ? 0x80 : 0;
    }
  };
  set({VK_CONTROL, VK_LCONTROL}, ctrl);
  set({VK_SHIFT, VK_LSHIFT}, shift);
  set({VK_MENU, VK_LMENU}, alt);
  set({VK_RCONTROL, VK_RSHIFT, VK_RMENU, VK_LWIN, VK_RWIN}, false);
  // Has to come before Invoke and on the same thread, since the handler finds the modifiers in the
  // thread's key state rather than in the event arguments.
  SetKeyboardState(held);
  auto args = ptr<accelerator_args>::adopt(new accelerator_args(key, key_switch));
  if (on_accelerator) {
    on_accelerator->Invoke(this, args.get());
  }
  SetKeyboardState(saved);
  return {args->handled, args->browser_key_enabled};
}

HRESULT controller::get_CoreWebView2(ICoreWebView2** out) {
  view->AddRef();
  *out = view.get();
  return S_OK;
}

HRESULT controller::put_DefaultBackgroundColor(COREWEBVIEW2_COLOR value) {
  background = value;
  note(journal, "background");
  return S_OK;
}

// ---- environment ----

HRESULT environment::CreateCoreWebView2Controller(
    HWND parent_window, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* h) {
  // Nothing is created yet: the handler waits for runtime::complete_creation, which lets a test
  // act between request and answer. One request is held at a time, and a later one replaces it.
  parent = parent_window;
  pending = ptr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>::share(h);
  return S_OK;
}

HRESULT environment::CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason,
                                               LPCWSTR headers,
                                               ICoreWebView2WebResourceResponse** out) {
  // Only responses with a body fail, so a host can still answer with a bare status when its
  // content could not be turned into a response.
  if (fail_content_responses && content != nullptr) {
    *out = nullptr;
    return E_OUTOFMEMORY;
  }
  auto made = ptr<response>::adopt(new response);
  made->record.status = status;
  made->record.reason = reason == nullptr ? L"" : reason;
  made->record.headers = headers == nullptr ? L"" : headers;
  made->record.had_content = content != nullptr;
  if (content != nullptr) {
    // The stream is read here and not when the response is used, so the record does not change if
    // the host later alters or releases the stream.
    made->record.body = read_all(content);
  }
  // made gives up its own reference when it goes out of scope, so the caller needs a second one.
  made->AddRef();
  *out = made.get();
  return S_OK;
}

// ---- the loader ----

void runtime::reset() {
  *this = runtime{};
  // Builds the chain the host later walks: environment, controller, view. The journal pointers
  // refer to this runtime's own member, so they stay valid as long as the runtime does, and
  // settings and profile receive theirs from the view when fetched.
  the_environment = ptr<environment>::adopt(new environment);
  the_environment->the_controller = ptr<controller>::adopt(new controller);
  the_environment->the_controller->journal = &journal;
  the_environment->the_controller->view = ptr<webview>::adopt(new webview);
  the_environment->the_controller->view->journal = &journal;
  the_environment->the_controller->view->environment =
      ptr<ICoreWebView2Environment>::share(the_environment.get());
}

void runtime::complete_creation(HRESULT environment_result, HRESULT controller_result) {
  // The slot is emptied before the handler runs, so a repeated call does not answer the same
  // request twice and a new request made inside the handler is kept.
  if (auto handler = std::exchange(pending, {})) {
    handler->Invoke(environment_result,
                    SUCCEEDED(environment_result) ? the_environment.get() : nullptr);
  }
  // Checked after the environment handler has run, because a host usually asks for the controller
  // inside it; both steps then finish in one call. If the environment failed or the host asked for
  // nothing, there is no handler and controller_result is unused. reset() must have made
  // the_environment.
  if (auto handler = std::exchange(the_environment->pending, {})) {
    handler->Invoke(controller_result,
                    SUCCEEDED(controller_result) ? the_environment->the_controller.get() : nullptr);
  }
}

// Built on first use and shared from then on, since the loader functions have plain C signatures
// and no other way to reach the test's state.
runtime& the_runtime() {
  static runtime instance;
  return instance;
}

HRESULT STDAPICALLTYPE create_environment(
    PCWSTR browser_folder, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  auto& runtime = the_runtime();
  ++runtime.environments_asked;
  runtime.environment_had_runtime_folder = browser_folder != nullptr;
  runtime.environment_had_options = options != nullptr;
  // A null folder leaves the earlier value as it is, and also avoids assigning a null pointer to a
  // string.
  if (user_data_folder != nullptr) {
    runtime.user_data_folder = user_data_folder;
  }
  // Returning S_OK means only that the request was accepted; the outcome comes from
  // complete_creation. A second request before that replaces the first handler.
  runtime.pending = ptr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>::share(handler);
  return S_OK;
}

HRESULT STDAPICALLTYPE browser_version(PCWSTR browser_folder, LPWSTR* version) {
  auto& runtime = the_runtime();
  runtime.version_query_had_folder = browser_folder != nullptr;
  // Having no version imitates a machine without the runtime: the host gets a failure and a null
  // string, so it has nothing to free.
  if (!runtime.version) {
    *version = nullptr;
    return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  }
  *version = task_copy(*runtime.version);
  return S_OK;
}

}  // namespace velk::fake
