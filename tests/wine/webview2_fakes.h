// Fake runtime objects, implementing the engine SDK's own interfaces: they record what the adapter
// asks of them and let a test raise the events a real runtime would raise. Each derives from a stub
// generated from WebView2.h (every method E_NOTIMPL), so every override is checked against the real
// signature and the vtables have the header's order.
#pragma once

#include <webview2_stubs.h>

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/win32/webview2/adapter.h"
#include "shell/win32/webview2/com.h"

// COM interfaces have no virtual destructor by design; the fakes delete themselves in Release.
#if defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#endif

namespace velk::fake {

// Reference counting shared by every fake; QueryInterface answers for IUnknown and `Interfaces`,
// which `Stub` implements.
template <typename Stub, typename... Interfaces>
class object : public Stub {
 public:
  object() = default;
  object(const object&) = delete;
  object& operator=(const object&) = delete;
  virtual ~object() = default;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) {
      return E_POINTER;
    }
    if (IsEqualIID(iid, __uuidof(IUnknown)) || (IsEqualIID(iid, __uuidof(Interfaces)) || ...)) {
      *out = static_cast<Stub*>(this);
      this->AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++count_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --count_;
    if (left == 0) {
      delete this;
    }
    return left;
  }

 private:
  std::atomic<ULONG> count_{1};
};

template <typename T>
using ptr = shell::win32::com::ptr<T>;

// A string the adapter must free with CoTaskMemFree, as the runtime's are.
LPWSTR task_copy(const std::wstring& text);
// Everything an IStream holds, from the start.
std::vector<std::uint8_t> read_all(IStream* stream);

struct response_record {
  int status = 0;
  std::wstring reason;
  std::wstring headers;
  std::vector<std::uint8_t> body;
  bool had_content = false;
};

class settings final
    : public object<stub_ICoreWebView2Settings2, ICoreWebView2Settings, ICoreWebView2Settings2> {
 public:
  HRESULT STDMETHODCALLTYPE put_UserAgent(LPCWSTR value) override;
  HRESULT STDMETHODCALLTYPE put_IsBuiltInErrorPageEnabled(BOOL value) override;
  std::optional<std::wstring> user_agent;
  bool error_page = true;  // the runtime's default
  std::vector<std::string>* journal = nullptr;
};

// The view's profile: the permission states set on it, as "<kind> <origin> <state>" (the engine's
// numbers).
class profile final
    : public object<stub_ICoreWebView2Profile4, ICoreWebView2Profile, ICoreWebView2Profile4> {
 public:
  HRESULT STDMETHODCALLTYPE SetPermissionState(
      COREWEBVIEW2_PERMISSION_KIND kind, LPCWSTR origin, COREWEBVIEW2_PERMISSION_STATE state,
      ICoreWebView2SetPermissionStateCompletedHandler* h) override;
  std::vector<std::string> states;
  std::vector<std::string>* journal = nullptr;
};

class response final
    : public object<stub_ICoreWebView2WebResourceResponse, ICoreWebView2WebResourceResponse> {
 public:
  response_record record;
};

class webview final : public object<stub_ICoreWebView2_22, ICoreWebView2, ICoreWebView2_4,
                                    ICoreWebView2_13, ICoreWebView2_22> {
 public:
  webview();
  ~webview() override;

  // A runtime older than the request-source kinds has no ICoreWebView2_22.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;

  // ICoreWebView2, as far as the adapter uses it.
  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** out) override;
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override;
  HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* h,
                                                   EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* h) override;
  HRESULT STDMETHODCALLTYPE
  AddWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override;
  HRESULT STDMETHODCALLTYPE add_WebResourceRequested(
      ICoreWebView2WebResourceRequestedEventHandler* h, EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* h,
                                                   EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR message) override;
  HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* h,
                                                   EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE
  add_ContainsFullScreenElementChanged(ICoreWebView2ContainsFullScreenElementChangedEventHandler* h,
                                       EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE
  remove_ContainsFullScreenElementChanged(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE get_ContainsFullScreenElement(BOOL* out) override;
  HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* h,
                                              EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_ProcessFailed(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE Reload() override;
  HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR html) override;
  HRESULT STDMETHODCALLTYPE add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler* h,
                                                    EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilterWithRequestSourceKinds(
      LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
      COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS kinds) override;
  HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script,
                                          ICoreWebView2ExecuteScriptCompletedHandler* h) override;
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* out) override;
  HRESULT STDMETHODCALLTYPE get_Profile(ICoreWebView2Profile** out) override;
  HRESULT STDMETHODCALLTYPE add_DownloadStarting(ICoreWebView2DownloadStartingEventHandler* h,
                                                 EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_DownloadStarting(EventRegistrationToken token) override;

  // What a real runtime would do. Each returns what the adapter decided.
  // A top-level navigation starting (or being redirected): true when it goes ahead.
  bool start_navigation(const std::wstring& uri, bool redirected, bool by_user = false);
  // How a download's event ended: cancelled, or saved to `path`; whether the host hid the engine's
  // downloads list, took a deferral, and completed every deferral on the thread of the event.
  struct download_result {
    bool cancelled = false;
    bool handled = false;
    bool deferred = false;
    bool on_ui_thread = true;
    std::wstring path;
  };
  // A download of `uri` that the main frame's navigation (started by the user or not, redirected
  // to `redirect` when one is given) or a subframe's became; `settled` is told once its event is
  // done. False when the navigation was cancelled, so that no download started.
  bool start_download(const std::wstring& uri, bool main_frame, bool by_user,
                      const std::wstring& default_path,
                      std::function<void(const download_result&)> settled,
                      const std::wstring& redirect = {});
  // A request from the page (from a frame in it, with from_frame): the adapter's answer, or nothing
  // when the request was not raised to it or it left the request alone.
  std::optional<response_record> request(const std::wstring& uri, bool from_frame = false);
  // A message a page posted: every answer posted back while it was handled.
  std::vector<std::wstring> post_from_page(const std::wstring& source,
                                           std::optional<std::wstring> text);
  // Completes the script registrations held back so far.
  void complete_scripts();
  // A page asked for a new window: what the adapter did with the request.
  struct new_window_outcome {
    bool handled = false;
    bool window_given = false;
  };
  new_window_outcome request_new_window(const std::wstring& uri, bool by_user);
  // The page's fullscreen element came or went.
  void set_fullscreen(bool on);
  // A process under the view ended.
  void fail_process(COREWEBVIEW2_PROCESS_FAILED_KIND kind);
  // Told of every script run in the current document (the scripted runtime answers probes here).
  std::function<void(const std::wstring& script)> on_execute;
  std::vector<std::wstring> executed;
  // Asked before every navigation the host starts while a page is shown, as the page's
  // beforeunload runs then: false when the page keeps it (the player stayed). Unset: it goes on.
  std::function<bool(const std::wstring& uri)> before_unload;
  // Told of every navigation once judged (the scripted runtime loads the page here).
  std::function<void(const std::wstring& uri, bool allowed)> after_navigation;
  // How a navigation that went ahead ends: loaded (nothing), or failed with a
  // COREWEBVIEW2_WEB_ERROR_STATUS (UNKNOWN too: an answer that is no HTTP). Unset: every one loads.
  // A cancelled one ends as OPERATION_CANCELED, as the runtime's do.
  std::function<std::optional<COREWEBVIEW2_WEB_ERROR_STATUS>(const std::wstring& uri)> outcome;

  ptr<settings> the_settings;
  ptr<profile> the_profile;
  ptr<ICoreWebView2Environment> environment;  // for the responses
  std::vector<std::string>* journal = nullptr;
  bool hold_script_completions = false;
  std::vector<std::wstring> scripts;
  std::vector<std::wstring> navigations;  // asked with Navigate, in order
  struct filter {
    std::wstring uri;
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT context{};
    // Only with the newer call; the older one raises the main document's requests alone.
    std::optional<COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS> kinds;
  };
  std::vector<filter> filters;
  bool has_source_kinds = true;
  HRESULT navigation_handler_result = S_OK;  // what add_NavigationStarting answers
  std::wstring current;                      // the page that last went ahead
  ptr<ICoreWebView2NavigationStartingEventHandler> on_navigation;
  ptr<ICoreWebView2WebResourceRequestedEventHandler> on_request;
  ptr<ICoreWebView2WebMessageReceivedEventHandler> on_message;
  ptr<ICoreWebView2NewWindowRequestedEventHandler> on_new_window;
  ptr<ICoreWebView2ContainsFullScreenElementChangedEventHandler> on_fullscreen;
  ptr<ICoreWebView2ProcessFailedEventHandler> on_process_failed;
  ptr<ICoreWebView2NavigationCompletedEventHandler> on_completed;
  ptr<ICoreWebView2DownloadStartingEventHandler> on_download;
  std::vector<std::wstring> shown_pages;  // asked with NavigateToString
  UINT64 next_navigation_id = 1;
  int reloads = 0;
  bool fullscreen = false;
  std::vector<std::wstring> posted;
  int removed_handlers = 0;

 private:
  void raise_download(const std::wstring& uri, const std::wstring& default_path,
                      std::function<void(const download_result&)> settled);
  std::vector<ptr<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>> held_;
};

class controller final : public object<stub_ICoreWebView2Controller2, ICoreWebView2Controller,
                                       ICoreWebView2Controller2> {
 public:
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override;
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override;
  HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) override;
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override;
  HRESULT STDMETHODCALLTYPE Close() override;
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** out) override;
  HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR value) override;
  HRESULT STDMETHODCALLTYPE add_AcceleratorKeyPressed(
      ICoreWebView2AcceleratorKeyPressedEventHandler* h, EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_AcceleratorKeyPressed(EventRegistrationToken token) override;

  // A key pressed while the view has the focus, with those modifiers held: the event comes first,
  // before the engine's own action and the page. What the host answered.
  struct key_outcome {
    bool handled = false;
    bool browser_key_enabled = true;
  };
  key_outcome press_key(UINT key, bool ctrl, bool shift, bool alt);
  // A runtime older than the switch for one key's engine action (IsBrowserAcceleratorKeyEnabled).
  bool key_switch = true;

  ptr<webview> view;
  ptr<ICoreWebView2AcceleratorKeyPressedEventHandler> on_accelerator;
  std::vector<std::string>* journal = nullptr;
  std::optional<COREWEBVIEW2_COLOR> background;
  std::optional<RECT> bounds;
  bool visible = false;
  bool closed = false;
  int focus_moves = 0;
  int moves = 0;
};

class environment final : public object<stub_ICoreWebView2Environment, ICoreWebView2Environment> {
 public:
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* h) override;
  HRESULT STDMETHODCALLTYPE
  CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                            ICoreWebView2WebResourceResponse** out) override;

  ptr<controller> the_controller;
  ptr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> pending;
  HWND parent = nullptr;
  bool fail_content_responses = false;  // responses with content cannot be made
};

// The loader's state: what the adapter asked and what the fake runtime answers.
struct runtime {
  std::optional<std::wstring> version;  // nothing: no runtime installed
  bool version_query_had_folder = false;

  int environments_asked = 0;
  bool environment_had_runtime_folder = false;
  bool environment_had_options = false;
  std::optional<std::wstring> user_data_folder;
  ptr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> pending;

  std::vector<std::string> journal;  // the order in which the adapter did things
  // Told of each call the journal records, with its argument where it has one ("bounds 0,0,8,6").
  std::function<void(const std::string& call)> observer;
  ptr<environment> the_environment;

  // Starts afresh with a new environment, controller and view.
  void reset();
  // Completes the environment, then the controller, as the runtime does later on the UI thread;
  // either may fail with the code given.
  void complete_creation(HRESULT environment_result = S_OK, HRESULT controller_result = S_OK);
  [[nodiscard]] webview& view() const { return *the_environment->the_controller->view.get(); }
  [[nodiscard]] controller& the_controller() const {
    return *the_environment->the_controller.get();
  }
};

runtime& the_runtime();

// The command channel's key as the engine's entry script carries it; empty when it has none.
std::string key_of(const std::wstring& entry_script);

// The loader's two functions, answering from the_runtime().
HRESULT STDAPICALLTYPE create_environment(
    PCWSTR browser_folder, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);
HRESULT STDAPICALLTYPE browser_version(PCWSTR browser_folder, LPWSTR* version);
inline shell::win32::webview2_loader loader() {
  return {&create_environment, &browser_version};
}

}  // namespace velk::fake
