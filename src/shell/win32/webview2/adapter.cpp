// The WebView2 adapter. Creation is asynchronous (environment, then controller); the view takes
// navigations and bounds at once and hands them on when the engine is ready, which is after every
// initialization script has been registered, so that the scripts and the navigation filter are in
// force from the first document on.
#include "shell/win32/webview2/adapter.h"

// clang-format off
#include <windows.h>
#include <objbase.h>
#include <shlwapi.h>
// clang-format on

#include <cstddef>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/windows/win32_text.h"
#include "shell/browser_keys.h"
#include "shell/command_channel.h"
#include "shell/local_origin.h"
#include "shell/new_window.h"
#include "shell/win32/webview2/com.h"
#include "shell/win32/webview2/command_channel.h"
#include "shell/win32/webview2/downloads.h"
#include "shell/win32/webview2/page_scripts.h"
#include "shell/win32/webview2/permissions.h"
#include "shell/win32/webview2/thread_timers.h"
#include "url/url.h"

namespace velk::shell::win32 {

namespace {

using environment_done = com::handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                                      HRESULT, ICoreWebView2Environment*>;
using controller_done = com::handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                                     HRESULT, ICoreWebView2Controller*>;
using script_added = com::handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
                                  HRESULT, LPCWSTR>;
using navigation_starting_handler =
    com::handler<ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*,
                 ICoreWebView2NavigationStartingEventArgs*>;
using resource_requested_handler =
    com::handler<ICoreWebView2WebResourceRequestedEventHandler, ICoreWebView2*,
                 ICoreWebView2WebResourceRequestedEventArgs*>;
using message_received_handler =
    com::handler<ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*,
                 ICoreWebView2WebMessageReceivedEventArgs*>;
using new_window_handler = com::handler<ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2*,
                                        ICoreWebView2NewWindowRequestedEventArgs*>;
using fullscreen_handler = com::handler<ICoreWebView2ContainsFullScreenElementChangedEventHandler,
                                        ICoreWebView2*, IUnknown*>;
using process_failed_handler = com::handler<ICoreWebView2ProcessFailedEventHandler, ICoreWebView2*,
                                            ICoreWebView2ProcessFailedEventArgs*>;
using navigation_completed_handler =
    com::handler<ICoreWebView2NavigationCompletedEventHandler, ICoreWebView2*,
                 ICoreWebView2NavigationCompletedEventArgs*>;
using script_done = com::handler<ICoreWebView2ExecuteScriptCompletedHandler, HRESULT, LPCWSTR>;
using permission_handler = com::handler<ICoreWebView2PermissionRequestedEventHandler,
                                        ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs*>;
using download_handler = com::handler<ICoreWebView2DownloadStartingEventHandler, ICoreWebView2*,
                                      ICoreWebView2DownloadStartingEventArgs*>;
using accelerator_handler =
    com::handler<ICoreWebView2AcceleratorKeyPressedEventHandler, ICoreWebView2Controller*,
                 ICoreWebView2AcceleratorKeyPressedEventArgs*>;

// The table's name for a virtual key; letters and digits are the same codes on every layout.
browser_input browser_input_of(UINT key) {
  switch (key) {
    case '0':
      return browser_input::key_0;
    case 'F':
      return browser_input::key_f;
    case 'G':
      return browser_input::key_g;
    case 'H':
      return browser_input::key_h;
    case 'J':
      return browser_input::key_j;
    case 'N':
      return browser_input::key_n;
    case 'P':
      return browser_input::key_p;
    case 'R':
      return browser_input::key_r;
    case 'S':
      return browser_input::key_s;
    case 'U':
      return browser_input::key_u;
    case VK_OEM_PLUS:
      return browser_input::plus;
    case VK_OEM_MINUS:
      return browser_input::minus;
    case VK_ADD:
      return browser_input::keypad_add;
    case VK_SUBTRACT:
      return browser_input::keypad_subtract;
    case VK_NUMPAD0:
      return browser_input::keypad_0;
    case VK_F3:
      return browser_input::f3;
    case VK_F5:
      return browser_input::f5;
    case VK_F7:
      return browser_input::f7;
    case VK_F11:
      return browser_input::f11;
    case VK_LEFT:
      return browser_input::left;
    case VK_RIGHT:
      return browser_input::right;
    default:
      return browser_input::other;
  }
}

// The modifiers held with the key, as the input queue has them while the event runs (it is raised
// synchronously with the key's message). AltGr reads as Ctrl and Alt, which no row names.
unsigned held_modifiers() {
  const auto down = [](int key) { return (GetKeyState(key) & 0x8000) != 0; };
  unsigned held = key_modifier::NONE;
  held |= down(VK_CONTROL) ? key_modifier::CTRL : 0U;
  held |= down(VK_SHIFT) ? key_modifier::SHIFT : 0U;
  held |= down(VK_MENU) ? key_modifier::ALT : 0U;
  held |= down(VK_LWIN) || down(VK_RWIN) ? key_modifier::OTHER : 0U;
  return held;
}

// A blocked key's engine action is switched off for this press alone, which still lets the page
// have the key; Handled would keep it from the page too, so it stands in only on a runtime that
// cannot switch one key off. Kept keys and the page's own are left to the engine.
void answer_accelerator(ICoreWebView2AcceleratorKeyPressedEventArgs& args) {
  UINT key = 0;
  if (FAILED(args.get_VirtualKey(&key)) ||
      browser_key(browser_input_of(key), held_modifiers()).role != key_role::blocked) {
    return;
  }
  auto shared = com::ptr<ICoreWebView2AcceleratorKeyPressedEventArgs>::share(&args);
  if (auto args2 = shared.as<ICoreWebView2AcceleratorKeyPressedEventArgs2>();
      args2 && SUCCEEDED(args2->put_IsBrowserAcceleratorKeyEnabled(FALSE))) {
    return;
  }
  args.put_Handled(TRUE);
}

// Which step of creation failed.
enum class creation_step { environment, controller };

// Failures tried once more, this long after, from a new environment. An environment: the profile
// still held by the browser process of a run that just ended, or left in a state that a moment
// sorts out (after a forced end and a new launch). A controller: every failure, as the engine's
// reference advises, but ERROR_INVALID_STATE, which says that the options do not match a browser
// process already running on the profile, and a new environment would meet the same.
constexpr UINT CREATION_RETRY_MS = 1000;
bool worth_retrying(creation_step step, HRESULT code) {
  if (step == creation_step::controller) {
    return code != HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
  }
  return code == HRESULT_FROM_WIN32(ERROR_INVALID_STATE) || code == HRESULT_FROM_WIN32(ERROR_BUSY);
}

// The shell's own page asks for the server as the start page does (no-cors, no cache, given up
// after 8 s) and says what it found.
constexpr std::wstring_view PROBE_ANSWERED = L"velk-probe answered";
constexpr std::wstring_view PROBE_SILENT = L"velk-probe silent";

std::wstring probe_script(std::string_view address) {
  std::wstring quoted = L"\"";
  for (const wchar_t c : platform::to_wide(address)) {
    if (c == L'"' || c == L'\\' || c < 0x20) {
      return {};  // not an address of ours
    }
    quoted.push_back(c);
  }
  quoted.push_back(L'"');
  std::wstring script =
      L"(() => { const c = new AbortController(); setTimeout(() => c.abort(), 8000); fetch(";
  script += quoted;
  script += L", { mode: \"no-cors\", cache: \"no-store\", signal: c.signal }).then(() => \"";
  script += PROBE_ANSWERED;
  script += L"\", () => \"";
  script += PROBE_SILENT;
  script += L"\").then((found) => chrome.webview.postMessage(found)); })();";
  return script;
}

std::string failure_text(const char* what, HRESULT code) {
  char text[96];
  std::snprintf(text, sizeof(text), "%s (HRESULT 0x%08lX)", what, static_cast<unsigned long>(code));
  return text;
}

// Requests the filter pattern lets through are checked once more with our own parser: only the
// local host on the default http port is answered from the asset table.
bool is_local_request(std::string_view address) {
  const auto parsed = url::parse(address);
  return parsed && parsed->scheme == LOCAL_ORIGIN_SCHEME && parsed->host == LOCAL_HOST &&
         !parsed->port;
}

COREWEBVIEW2_COLOR to_engine_color(color value) {
  COREWEBVIEW2_COLOR out{};
  out.A = value.a;
  out.R = value.r;
  out.G = value.g;
  out.B = value.b;
  return out;
}

const wchar_t* reason_phrase(int status) {
  switch (status) {
    case 200:
      return L"OK";
    case 500:
      return L"Internal Server Error";
    default:
      return L"";
  }
}

class view_state : public std::enable_shared_from_this<view_state> {
 public:
  view_state(webview2_loader loader, HWND parent, view_options options, view_callbacks callbacks,
             std::vector<std::wstring> scripts)
      : loader_(loader),
        parent_(parent),
        options_(std::move(options)),
        callbacks_(std::move(callbacks)),
        scripts_(std::move(scripts)) {}
  view_state(const view_state&) = delete;
  view_state& operator=(const view_state&) = delete;
  ~view_state() { close(); }

  // Creation, with a passing failure tried once more; a failure ends it (failed()).
  void begin() {
    if (const HRESULT started = start(); FAILED(started)) {
      creation_failed(creation_step::environment, started);
    }
  }

  // Asks the loader for an environment: the data folder as the user data folder, no runtime
  // folder of our own (the installed runtime) and no options (no browser arguments).
  HRESULT start() {
    std::weak_ptr<view_state> weak = weak_from_this();
    auto done = environment_done::make(
        [weak, generation = generation_](HRESULT code, ICoreWebView2Environment* created) {
          if (auto self = weak.lock(); self && self->generation_ == generation) {
            self->on_environment(code, created);
          }
          return S_OK;
        });
    const wchar_t* folder = options_.data_folder.empty() ? nullptr : options_.data_folder.c_str();
    if (loader_.create_environment == nullptr) {
      return E_NOINTERFACE;
    }
    return loader_.create_environment(nullptr, folder, nullptr, done.get());
  }

  // After the engine's own process ended: everything made for the old engine goes, and a new
  // environment is asked for. The page last shown is the first navigation of the new view.
  void restart() {
    // What was asked for since the old engine ended is carried out once the new one is ready,
    // after the page last shown.
    std::vector<std::wstring> asked = std::move(pending_);
    close();
    ++generation_;  // whatever the old engine still completes is not for this one
    closed_ = false;
    ready_ = false;
    events_added_ = false;
    scripts_waiting_ = 0;
    failure_.clear();
    started_.reset();
    own_page_pending_ = false;
    own_navigation_.reset();
    download_navigation_.reset();
    own_page_current_ = false;
    leave_address_.clear();
    retried_ = false;
    restarted_ = true;
    pending_.clear();
    if (!last_address_.empty()) {
      pending_.push_back(last_address_);
    }
    pending_.insert(pending_.end(), std::make_move_iterator(asked.begin()),
                    std::make_move_iterator(asked.end()));
    start_restart_limit();
    begin();
  }

  bool probe(std::string_view address) {
    const std::wstring script = probe_script(address);
    if (!webview_ || !ready_ || !own_page_current_ || script.empty()) {
      return false;
    }
    auto done = script_done::make([](HRESULT /*code*/, LPCWSTR /*result*/) { return S_OK; });
    return SUCCEEDED(webview_->ExecuteScript(script.c_str(), done.get()));
  }

  // The engine has no call that closes a view through its page's beforeunload (Close never runs
  // it), but a navigation runs it, with the engine's own leave-page question: so the view starts
  // one to an address of its own that no page can know, and takes that navigation's start as the
  // page's consent, cancelling it before anything unloads.
  bool ask_to_leave() {
    if (!webview_ || !ready_ || own_page_current_ || last_address_.empty()) {
      return false;
    }
    const auto key = channel::new_key();
    if (!key) {
      return false;
    }
    leave_address_ = L"about:blank#leave-" + platform::to_wide(*key);
    if (FAILED(webview_->Navigate(leave_address_.c_str()))) {
      leave_address_.clear();
      return false;
    }
    return true;
  }

  [[nodiscard]] view_status status() const {
    if (!failure_.empty() || closed_) {
      return view_status::failed;
    }
    return ready_ ? view_status::ready : view_status::starting;
  }
  [[nodiscard]] std::string failure() const {
    return failure_.empty() && closed_ ? "the web view was closed" : failure_;
  }

  result<void> navigate(std::string_view address) {
    if (restarted_ && !closed_ && !failure_.empty()) {
      // A restart that failed: the window's Retry makes the engine again, and this waits for it.
      pending_.push_back(platform::to_wide(address));
      return {};
    }
    if (status() == view_status::failed) {
      return error{failure()};
    }
    std::wstring wide = platform::to_wide(address);
    if (!ready_) {
      pending_.push_back(std::move(wide));
      return {};
    }
    if (FAILED(webview_->Navigate(wide.c_str()))) {
      return error{"the web view refused the address"};
    }
    return {};
  }

  void set_bounds(const RECT& bounds) {
    bounds_ = bounds;
    if (controller_) {
      controller_->put_Bounds(bounds);
    }
  }

  // Until the view is ready it stays hidden; then it shows as last asked.
  void set_visible(bool visible) {
    visible_ = visible;
    if (controller_ && ready_) {
      controller_->put_IsVisible(visible ? TRUE : FALSE);
    }
  }

  void move_focus() {
    if (controller_ && ready_) {
      controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
    }
  }

  void parent_moved() {
    if (controller_) {
      controller_->NotifyParentWindowPositionChanged();
    }
  }

  void reload() {
    if (webview_ && ready_) {
      webview_->Reload();
    }
  }

  // The navigation this starts is the next one to start, whether the engine raises it at once or
  // later.
  void show_page(std::string_view html) {
    if (!webview_ || !ready_) {
      return;
    }
    own_page_pending_ = true;
    if (FAILED(webview_->NavigateToString(platform::to_wide(html).c_str()))) {
      own_page_pending_ = false;
    }
  }

  void close() {
    if (closed_) {
      return;
    }
    closed_ = true;
    if (webview_ && events_added_) {
      webview_->remove_NavigationStarting(navigation_token_);
      webview_->remove_WebResourceRequested(resource_token_);
      webview_->remove_WebMessageReceived(message_token_);
      webview_->remove_NewWindowRequested(new_window_token_);
      webview_->remove_ContainsFullScreenElementChanged(fullscreen_token_);
      webview_->remove_ProcessFailed(process_token_);
      webview_->remove_NavigationCompleted(completed_token_);
      if (auto view4 = webview_.as<ICoreWebView2_4>(); view4 && download_added_) {
        view4->remove_DownloadStarting(download_token_);
      }
    }
    download_added_ = false;
    downloads_.detach();
    if (controller_ && accelerator_added_) {
      controller_->remove_AcceleratorKeyPressed(accelerator_token_);
      accelerator_added_ = false;
    }
    policy_.detach();
    remove_policy_events();
    webview_.reset();
    if (controller_) {
      controller_->Close();
      controller_.reset();
    }
    environment_.reset();
    pending_.clear();
  }

 private:
  void on_environment(HRESULT code, ICoreWebView2Environment* created) {
    if (closed_) {
      return;
    }
    if (FAILED(code) || created == nullptr) {
      creation_failed(creation_step::environment, code);
      return;
    }
    environment_ = com::ptr<ICoreWebView2Environment>::share(created);
    std::weak_ptr<view_state> weak = weak_from_this();
    auto done = controller_done::make(
        [weak, generation = generation_](HRESULT result, ICoreWebView2Controller* controller) {
          if (auto self = weak.lock(); self && self->generation_ == generation) {
            self->on_controller(result, controller);
          } else if (controller != nullptr) {
            controller->Close();  // the window went away while the engine was starting
          }
          return S_OK;
        });
    if (const HRESULT asked = environment_->CreateCoreWebView2Controller(parent_, done.get());
        FAILED(asked)) {
      creation_failed(creation_step::controller, asked);
    }
  }

  void on_controller(HRESULT code, ICoreWebView2Controller* created) {
    if (closed_) {
      if (created != nullptr) {
        created->Close();
      }
      return;
    }
    if (FAILED(code) || created == nullptr) {
      creation_failed(creation_step::controller, code);
      return;
    }
    controller_ = com::ptr<ICoreWebView2Controller>::share(created);
    if (FAILED(controller_->get_CoreWebView2(webview_.put())) || !webview_) {
      fail("the WebView2 controller has no web view");
      return;
    }
    configure();
  }

  void configure() {
    // The background first: nothing has painted yet, so the view never shows white.
    if (auto controller2 = controller_.as<ICoreWebView2Controller2>()) {
      controller2->put_DefaultBackgroundColor(to_engine_color(options_.background));
    }
    RECT bounds{};
    if (bounds_) {
      bounds = *bounds_;
    } else {
      GetClientRect(parent_, &bounds);
    }
    controller_->put_Bounds(bounds);

    com::ptr<ICoreWebView2Settings> settings;
    if (SUCCEEDED(webview_->get_Settings(settings.put())) && settings) {
      // A load that fails shows nothing of the engine's own: the shell's notice comes in its place,
      // and a try while the server is away never flashes the engine's error page.
      settings->put_IsBuiltInErrorPageEnabled(FALSE);
      if (auto settings2 = settings.as<ICoreWebView2Settings2>();
          settings2 && !options_.user_agent.empty()) {
        settings2->put_UserAgent(platform::to_wide(options_.user_agent).c_str());
      }
    }

    if (const HRESULT added = add_events(); FAILED(added)) {
      return;
    }

    // Registration completes asynchronously; the first navigation waits for all of it.
    scripts_waiting_ = scripts_.size();
    if (scripts_waiting_ == 0) {
      become_ready();
      return;
    }
    // A page script that is not in force would leave the pages without the guards it carries: the
    // view fails instead.
    std::weak_ptr<view_state> weak = weak_from_this();
    for (const std::wstring& script : scripts_) {
      auto done =
          script_added::make([weak, generation = generation_](HRESULT code, LPCWSTR /*id*/) {
            if (auto self = weak.lock(); self && self->generation_ == generation) {
              self->script_registered(code);
            }
            return S_OK;
          });
      if (const HRESULT asked =
              webview_->AddScriptToExecuteOnDocumentCreated(script.c_str(), done.get());
          FAILED(asked)) {
        script_registered(asked);  // no completion will come for it
      }
      if (closed_ || !failure_.empty()) {
        return;
      }
    }
  }

  // Every handler of the view is added here; each event has one, so their order does not matter.
  // The window's own (the navigation filter above all) must all be in force: a view that lacks one
  // fails, and start-up reports it.
  HRESULT add_events() {
    std::weak_ptr<view_state> weak = weak_from_this();
    auto on_navigation = navigation_starting_handler::make(
        [weak](ICoreWebView2* /*sender*/, ICoreWebView2NavigationStartingEventArgs* args) {
          if (auto self = weak.lock(); self && args != nullptr) {
            self->on_navigation_starting(*args);
          }
          return S_OK;
        });
    auto on_request = resource_requested_handler::make(
        [weak](ICoreWebView2* /*sender*/, ICoreWebView2WebResourceRequestedEventArgs* args) {
          if (auto self = weak.lock(); self && args != nullptr) {
            self->on_resource_requested(*args);
          }
          return S_OK;
        });
    auto on_message = message_received_handler::make(
        [weak](ICoreWebView2* /*sender*/, ICoreWebView2WebMessageReceivedEventArgs* args) {
          if (auto self = weak.lock(); self && args != nullptr) {
            self->on_message_received(*args);
          }
          return S_OK;
        });
    auto on_new_window = new_window_handler::make(
        [weak](ICoreWebView2* /*sender*/, ICoreWebView2NewWindowRequestedEventArgs* args) {
          if (auto self = weak.lock(); self && args != nullptr) {
            self->on_new_window_requested(*args);
          } else if (args != nullptr) {
            args->put_Handled(TRUE);
          }
          return S_OK;
        });
    auto on_fullscreen = fullscreen_handler::make([weak](ICoreWebView2* sender,
                                                         IUnknown* /*args*/) {
      BOOL fullscreen = FALSE;
      if (auto self = weak.lock(); self && sender != nullptr &&
                                   SUCCEEDED(sender->get_ContainsFullScreenElement(&fullscreen)) &&
                                   self->callbacks_.fullscreen_changed) {
        self->callbacks_.fullscreen_changed(fullscreen != FALSE);
      }
      return S_OK;
    });
    auto on_completed = navigation_completed_handler::make(
        [weak](ICoreWebView2* /*sender*/, ICoreWebView2NavigationCompletedEventArgs* args) {
          if (auto self = weak.lock(); self && args != nullptr) {
            self->on_navigation_completed(*args);
          }
          return S_OK;
        });
    auto on_process_failed = process_failed_handler::make(
        [weak](ICoreWebView2* /*sender*/, ICoreWebView2ProcessFailedEventArgs* args) {
          if (auto self = weak.lock(); self && args != nullptr) {
            self->on_process_failed(*args);
          }
          return S_OK;
        });
    auto on_download = download_handler::make(
        [weak](ICoreWebView2* sender, ICoreWebView2DownloadStartingEventArgs* args) {
          if (auto self = weak.lock(); self && sender != nullptr && args != nullptr) {
            self->on_download_starting(*sender, *args);
          } else if (args != nullptr) {
            args->put_Cancel(TRUE);
          }
          return S_OK;
        });
    downloads_.attach(options_.game_origin, parent_);
    events_added_ = true;  // whatever was added is removed on close
    const std::pair<const char*, HRESULT> steps[] = {
        {"the navigation handler could not be added",
         webview_->add_NavigationStarting(on_navigation.get(), &navigation_token_)},
        {"the local origin's request filter could not be added", add_local_request_filter()},
        {"the local origin's request handler could not be added",
         webview_->add_WebResourceRequested(on_request.get(), &resource_token_)},
        {"the message handler could not be added",
         webview_->add_WebMessageReceived(on_message.get(), &message_token_)},
        {"the new-window handler could not be added",
         webview_->add_NewWindowRequested(on_new_window.get(), &new_window_token_)},
        {"the fullscreen handler could not be added",
         webview_->add_ContainsFullScreenElementChanged(on_fullscreen.get(), &fullscreen_token_)},
        {"the process-failure handler could not be added",
         webview_->add_ProcessFailed(on_process_failed.get(), &process_token_)},
        {"the navigation-completed handler could not be added",
         webview_->add_NavigationCompleted(on_completed.get(), &completed_token_)},
        // Without it every download of every frame would be saved.
        {"the download handler could not be added", add_download_handler(on_download.get())},
    };
    for (const auto& [what, code] : steps) {
      if (FAILED(code)) {
        fail(failure_text(what, code));
        return code;
      }
    }
    // The browser keys: without this handler every engine accelerator is live, which is a lesser
    // fault than no view at all.
    auto on_accelerator = accelerator_handler::make(
        [](ICoreWebView2Controller* /*sender*/, ICoreWebView2AcceleratorKeyPressedEventArgs* args) {
          if (args != nullptr) {
            answer_accelerator(*args);
          }
          return S_OK;
        });
    accelerator_added_ = SUCCEEDED(
        controller_->add_AcceleratorKeyPressed(on_accelerator.get(), &accelerator_token_));
    // Permissions, scheme launches and the context menu: an older runtime lacks some of them, and
    // the view goes on without what it lacks.
    policy_.attach(webview_.get(), options_.game_origin, parent_);
    auto on_permission = permission_handler::make(
        [weak](ICoreWebView2* /*sender*/, ICoreWebView2PermissionRequestedEventArgs* args) {
          if (auto self = weak.lock(); self && args != nullptr) {
            self->policy_.on_permission_requested(*args);
          }
          return S_OK;
        });
    permission_added_ =
        SUCCEEDED(webview_->add_PermissionRequested(on_permission.get(), &permission_token_));
    auto on_scheme =
        com::event_handler<ICoreWebView2LaunchingExternalUriSchemeEventHandler, ICoreWebView2>(
            &page_policy::on_external_scheme);
    auto on_menu = com::event_handler<ICoreWebView2ContextMenuRequestedEventHandler, ICoreWebView2>(
        &page_policy::on_context_menu);
    const auto view18 = webview_.as<ICoreWebView2_18>();
    const auto view11 = webview_.as<ICoreWebView2_11>();
    scheme_added_ = view18 && SUCCEEDED(view18->add_LaunchingExternalUriScheme(on_scheme.get(),
                                                                               &scheme_token_));
    menu_added_ =
        view11 && SUCCEEDED(view11->add_ContextMenuRequested(on_menu.get(), &menu_token_));
    return S_OK;
  }

  HRESULT add_download_handler(ICoreWebView2DownloadStartingEventHandler* handler) {
    const auto view4 = webview_.as<ICoreWebView2_4>();
    if (!view4) {
      return E_NOINTERFACE;
    }
    const HRESULT added = view4->add_DownloadStarting(handler, &download_token_);
    download_added_ = SUCCEEDED(added);
    return added;
  }

  // A download that a navigation of the main frame became leaves the page as it was.
  void on_download_starting(ICoreWebView2& sender, ICoreWebView2DownloadStartingEventArgs& args) {
    downloads_.on_download_starting(sender, args);
    com::ptr<ICoreWebView2DownloadOperation> operation;
    com::task_string uri;
    if (started_ && SUCCEEDED(args.get_DownloadOperation(operation.put())) && operation &&
        SUCCEEDED(operation->get_Uri(uri.put())) &&
        started_->second == platform::from_wide(uri.get())) {
      download_navigation_ = started_->first;
      last_address_ = shown_address_;
    }
  }

  void remove_policy_events() {
    if (!webview_) {
      return;
    }
    if (permission_added_) {
      webview_->remove_PermissionRequested(permission_token_);
    }
    if (auto view18 = webview_.as<ICoreWebView2_18>(); view18 && scheme_added_) {
      view18->remove_LaunchingExternalUriScheme(scheme_token_);
    }
    if (auto view11 = webview_.as<ICoreWebView2_11>(); view11 && menu_added_) {
      view11->remove_ContextMenuRequested(menu_token_);
    }
    permission_added_ = scheme_added_ = menu_added_ = false;
  }

  // Requests for the local origin from every frame and every source (workers included) are raised;
  // the older call covers only some of them on runtimes that have the newer one.
  HRESULT add_local_request_filter() {
    const std::wstring filter = platform::to_wide(local_origin() + "/*");
    if (auto webview22 = webview_.as<ICoreWebView2_22>()) {
      return webview22->AddWebResourceRequestedFilterWithRequestSourceKinds(
          filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL,
          COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL);
    }
    return webview_->AddWebResourceRequestedFilter(filter.c_str(),
                                                   COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
  }

  // Only navigations that went ahead are reported, with the address they were judged by; a
  // redirect's completion carries the address it was redirected to.
  void on_navigation_completed(ICoreWebView2NavigationCompletedEventArgs& args) {
    UINT64 id = 0;
    BOOL loaded = FALSE;
    COREWEBVIEW2_WEB_ERROR_STATUS status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
    if (FAILED(args.get_NavigationId(&id)) || FAILED(args.get_IsSuccess(&loaded)) ||
        (loaded == FALSE && FAILED(args.get_WebErrorStatus(&status)))) {
      return;
    }
    if (own_navigation_ == id || !started_ || started_->first != id ||
        !callbacks_.navigation_completed) {
      return;
    }
    webview2_load_failure failure;
    failure.web_error_status = static_cast<std::int32_t>(status);
    failure.became_download = std::exchange(download_navigation_, std::nullopt) == id;
    // The answer's status, where the runtime gives it: an HTTP error page is the server's answer.
    if (auto args2 = com::ptr<ICoreWebView2NavigationCompletedEventArgs>::share(&args)
                         .as<ICoreWebView2NavigationCompletedEventArgs2>()) {
      int http_status = 0;
      if (SUCCEEDED(args2->get_HttpStatusCode(&http_status))) {
        failure.http_status = http_status;
      }
    }
    const std::string address = std::exchange(started_, std::nullopt)->second;
    callbacks_.navigation_completed(address, loaded != FALSE, failure);
  }

  // The page's process ending is the main frame's; a subframe's, a GPU or utility process's are
  // recovered by the engine itself. A page that stopped answering is the window's to judge.
  void on_process_failed(ICoreWebView2ProcessFailedEventArgs& args) {
    COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
    if (FAILED(args.get_ProcessFailedKind(&kind))) {
      return;
    }
    if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) {
      ready_ = false;  // the view is closed: nothing may be asked of it until it is made again
      if (callbacks_.process_ended) {
        callbacks_.process_ended(process_ending::engine);
      }
    } else if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED) {
      if (callbacks_.process_ended) {
        callbacks_.process_ended(process_ending::page);
      }
    } else if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE) {
      if (callbacks_.page_unresponsive) {
        callbacks_.page_unresponsive();
      }
    }
  }

  // No second window is ever made: the request is always handled here, and the new-window rule
  // says what reaches the user's browser.
  void on_new_window_requested(ICoreWebView2NewWindowRequestedEventArgs& args) {
    args.put_Handled(TRUE);
    BOOL by_user = FALSE;
    com::task_string uri;
    if (FAILED(args.get_IsUserInitiated(&by_user)) || FAILED(args.get_Uri(uri.put())) ||
        !callbacks_.open_in_browser) {
      return;
    }
    if (const auto address = new_window_address(platform::from_wide(uri.get()), by_user != FALSE)) {
      callbacks_.open_in_browser(*address);
    }
  }

  void fail(std::string why) {
    failure_ = std::move(why);
    if (!restarted_) {
      pending_.clear();  // at start-up the start fails; after a restart the next one takes them
    }
    // At start-up the window reports the failure; after a restart nothing else would.
    if (restarted_ && callbacks_.restart_failed) {
      callbacks_.restart_failed();
    }
  }

  void creation_failed(creation_step step, HRESULT code) {
    const char* what = step == creation_step::environment
                           ? "the WebView2 environment could not be created"
                           : "the WebView2 controller could not be created";
    if (worth_retrying(step, code) && !retried_) {
      retried_ = true;
      const UINT_PTR timer = SetTimer(nullptr, 0, CREATION_RETRY_MS, &view_state::on_retry_timer);
      if (timer != 0) {
        retry_timers()[timer] = {weak_from_this(), generation_};
        return;
      }
    }
    fail(failure_text(what, code));
  }

  // A restart has the time limit of the start: a new engine that never answers ends in the
  // window's notice, as one that fails does.
  void start_restart_limit() {
    if (options_.restart_limit_ms == 0) {
      return;
    }
    const UINT_PTR timer =
        SetTimer(nullptr, 0, options_.restart_limit_ms, &view_state::on_restart_limit);
    if (timer != 0) {
      restart_limits()[timer] = {weak_from_this(), ++restarts_};
    }
  }

  static std::map<UINT_PTR, std::pair<std::weak_ptr<view_state>, unsigned>>& restart_limits() {
    static std::map<UINT_PTR, std::pair<std::weak_ptr<view_state>, unsigned>> timers;
    return timers;
  }

  static void CALLBACK on_restart_limit(HWND /*hwnd*/, UINT /*message*/, UINT_PTR id,
                                        DWORD /*time*/) {
    const auto limit = take_timer(restart_limits(), id);
    if (!limit) {
      return;
    }
    const auto [weak, restart] = *limit;
    auto self = weak.lock();
    if (!self || self->closed_ || self->restarts_ != restart || self->ready_ ||
        !self->failure_.empty()) {
      return;
    }
    ++self->generation_;  // whatever the late engine still completes is not for this view
    self->fail("the WebView2 runtime did not make the web view within the time limit");
  }

  // The views waiting to try creation again, by their thread timer.
  static std::map<UINT_PTR, std::pair<std::weak_ptr<view_state>, unsigned>>& retry_timers() {
    static std::map<UINT_PTR, std::pair<std::weak_ptr<view_state>, unsigned>> timers;
    return timers;
  }

  static void CALLBACK on_retry_timer(HWND /*hwnd*/, UINT /*message*/, UINT_PTR id,
                                      DWORD /*time*/) {
    const auto retry = take_timer(retry_timers(), id);
    if (!retry) {
      return;
    }
    const auto [weak, generation] = *retry;
    if (auto self = weak.lock(); self && !self->closed_ && self->generation_ == generation) {
      self->retry_creation();
    }
  }

  void retry_creation() {
    ++generation_;  // whatever the failed attempt still completes is not for this one
    webview_.reset();
    if (controller_) {
      controller_->Close();
      controller_.reset();
    }
    environment_.reset();
    begin();
  }

  void script_registered(HRESULT code) {
    if (FAILED(code)) {
      fail(failure_text("a page script could not be registered", code));
      return;
    }
    if (!failure_.empty()) {
      return;
    }
    if (scripts_waiting_ > 0 && --scripts_waiting_ == 0) {
      become_ready();
    }
  }

  void become_ready() {
    if (closed_ || ready_) {
      return;
    }
    ready_ = true;
    controller_->put_IsVisible(visible_ ? TRUE : FALSE);
    if (visible_) {
      controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
    }
    // In the order asked: a deep link asked for right after the first page supersedes it.
    for (const std::wstring& address : std::exchange(pending_, {})) {
      if (closed_) {
        return;
      }
      webview_->Navigate(address.c_str());
    }
  }

  // Top-level navigations only, redirects included (each redirect raises the event again).
  void on_navigation_starting(ICoreWebView2NavigationStartingEventArgs& args) {
    UINT64 id = 0;
    args.get_NavigationId(&id);
    if (std::exchange(own_page_pending_, false)) {
      own_navigation_ = id;  // the shell's own page, which nothing judges
      own_page_current_ = true;
      return;
    }
    com::task_string uri;
    if (FAILED(args.get_Uri(uri.put()))) {
      args.put_Cancel(TRUE);  // an address we cannot read cannot be judged
      return;
    }
    if (!leave_address_.empty() && leave_address_ == uri.get()) {
      args.put_Cancel(TRUE);  // the page stays as it is until the window goes
      leave_address_.clear();
      if (callbacks_.leave_allowed) {
        callbacks_.leave_allowed();
      }
      return;
    }
    if (!callbacks_.navigation_starting) {
      return;
    }
    const std::string address = platform::from_wide(uri.get());
    if (callbacks_.navigation_starting(address) == navigation_decision::cancel) {
      args.put_Cancel(TRUE);  // the current page stays
    } else {
      shown_address_ = last_address_;
      last_address_ = uri.get();  // where a new view goes if the engine's process ends
      started_ = {id, address};
      own_page_current_ = false;
      note_for_downloads(args, address);
    }
  }

  // What a download needs to know of the navigation it may become: whether the user started it, and
  // the page that did, as far as the engine tells.
  void note_for_downloads(ICoreWebView2NavigationStartingEventArgs& args, std::string address) {
    BOOL by_user = FALSE;
    if (FAILED(args.get_IsUserInitiated(&by_user))) {
      by_user = FALSE;
    }
    std::string referrer;
    com::ptr<ICoreWebView2HttpRequestHeaders> headers;
    BOOL has_referrer = FALSE;
    com::task_string value;
    if (SUCCEEDED(args.get_RequestHeaders(headers.put())) && headers &&
        SUCCEEDED(headers->Contains(L"Referer", &has_referrer)) && has_referrer != FALSE &&
        SUCCEEDED(headers->GetHeader(L"Referer", value.put()))) {
      referrer = platform::from_wide(value.get());
    } else if (com::task_string source; SUCCEEDED(webview_->get_Source(source.put()))) {
      referrer = platform::from_wide(source.get());
    }
    downloads_.navigation_started(std::move(address), by_user != FALSE, std::move(referrer));
  }

  void on_resource_requested(ICoreWebView2WebResourceRequestedEventArgs& args) {
    com::ptr<ICoreWebView2WebResourceRequest> request;
    com::task_string uri;
    if (FAILED(args.get_Request(request.put())) || !request ||
        FAILED(request->get_Uri(uri.put()))) {
      return;
    }
    const std::string address = platform::from_wide(uri.get());
    if (!is_local_request(address) || !callbacks_.serve_local || !environment_) {
      return;
    }
    assets::response answer = callbacks_.serve_local(local_request_target(address));
    int status = answer.status;
    com::ptr<IStream> content = com::ptr<IStream>::adopt(SHCreateMemStream(
        answer.body.empty() ? nullptr : answer.body.data(), static_cast<UINT>(answer.body.size())));
    if (!content) {
      status = 500;  // never let a local request go out to the network instead
    }
    std::wstring headers = L"Content-Type: ";
    headers.append(platform::to_wide(answer.content_type));
    com::ptr<ICoreWebView2WebResourceResponse> response;
    if (FAILED(environment_->CreateWebResourceResponse(content.get(), status, reason_phrase(status),
                                                       headers.c_str(), response.put()))) {
      // Never let a local request go out to the network instead: an empty 500.
      response.reset();
      environment_->CreateWebResourceResponse(nullptr, 500, reason_phrase(500), L"",
                                              response.put());
    }
    if (response) {
      args.put_Response(response.get());
    }
  }

  // The command channel: the sending document's address comes from the engine, not the page. The
  // shell's own page talks to the shell alone, and only to say what a probe found.
  void on_message_received(ICoreWebView2WebMessageReceivedEventArgs& args) {
    com::task_string source;
    com::task_string text;
    if (own_page_current_) {
      if (SUCCEEDED(args.TryGetWebMessageAsString(text.put())) && !text.empty() &&
          callbacks_.probe_answered) {
        const std::wstring_view found = text.get();
        if (found == PROBE_ANSWERED || found == PROBE_SILENT) {
          callbacks_.probe_answered(found == PROBE_ANSWERED);
        }
      }
      return;
    }
    if (!callbacks_.message || FAILED(args.get_Source(source.put())) ||
        FAILED(args.TryGetWebMessageAsString(text.put()))) {
      return;  // only strings are requests
    }
    if (open_asked(source.get(), text.get()) || press_told(text.get())) {
      return;
    }
    const std::string answer =
        callbacks_.message(platform::from_wide(text.get()), platform::from_wide(source.get()));
    if (!answer.empty() && webview_) {
      webview_->PostWebMessageAsString(platform::to_wide(answer).c_str());
    }
  }

  // A game page's bridge asks for an address as a navigation would, without navigating the page
  // (a navigation the page starts runs its beforeunload before the host is told): the navigation
  // filter judges it, and its verdict (the user's browser) is carried out as for that navigation.
  bool open_asked(std::wstring_view source, std::wstring_view text) {
    const std::wstring tag = platform::to_wide(OPEN_MESSAGE_TAG) + L"\n";
    if (!text.starts_with(tag)) {
      return false;
    }
    const auto sender = url::parse(platform::from_wide(source));
    if (sender && url::same_origin(sender->origin(), options_.game_origin) &&
        callbacks_.navigation_starting) {
      (void)callbacks_.navigation_starting(platform::from_wide(text.substr(tag.size())));
    }
    return true;
  }

  bool press_told(std::wstring_view text) {
    const std::wstring tag = platform::to_wide(PRESS_TAG) + L"\n";
    if (!text.starts_with(tag)) {
      return false;
    }
    downloads_.pressed(text.substr(tag.size()) == L"top");
    return true;
  }

  webview2_loader loader_;
  HWND parent_;
  view_options options_;
  view_callbacks callbacks_;
  std::vector<std::wstring> scripts_;  // guarded, in order

  com::ptr<ICoreWebView2Environment> environment_;
  com::ptr<ICoreWebView2Controller> controller_;
  com::ptr<ICoreWebView2> webview_;
  EventRegistrationToken navigation_token_{};
  EventRegistrationToken resource_token_{};
  EventRegistrationToken message_token_{};
  EventRegistrationToken new_window_token_{};
  EventRegistrationToken fullscreen_token_{};
  EventRegistrationToken process_token_{};
  EventRegistrationToken completed_token_{};
  EventRegistrationToken accelerator_token_{};  // on the controller
  EventRegistrationToken download_token_{};
  // The policy's, each where the runtime has its event.
  EventRegistrationToken permission_token_{};
  EventRegistrationToken scheme_token_{};
  EventRegistrationToken menu_token_{};
  bool events_added_ = false;
  bool accelerator_added_ = false;
  bool download_added_ = false;
  bool permission_added_ = false;
  bool scheme_added_ = false;
  bool menu_added_ = false;
  unsigned generation_ = 0;  // counts the engines made for this view
  unsigned restarts_ = 0;    // counts the restarts, each with its time limit
  page_policy policy_;       // what pages may ask beyond navigating
  download_policy downloads_;

  std::optional<RECT> bounds_;
  bool visible_ = true;
  std::wstring last_address_;  // the last top-level navigation that went ahead
  std::wstring
      shown_address_;  // the one before it, which a navigation that became a download keeps
  std::optional<UINT64> download_navigation_;  // the navigation that became a download
  std::wstring leave_address_;                 // asked for by ask_to_leave, until it starts
  // The navigation that went ahead last, by the engine's ID, with its address; and the shell's own
  // page, asked for and then started.
  std::optional<std::pair<UINT64, std::string>> started_;
  bool own_page_pending_ = false;
  std::optional<UINT64> own_navigation_;
  bool own_page_current_ = false;  // the shell's own page is the document shown
  bool retried_ = false;           // a passing failure of creation was tried again
  bool restarted_ = false;         // made again after the engine's own process ended
  std::vector<std::wstring> pending_;
  std::size_t scripts_waiting_ = 0;
  bool ready_ = false;
  std::string failure_;  // set once the view has failed
  bool closed_ = false;
};

class webview2_view final : public web_view {
 public:
  explicit webview2_view(std::shared_ptr<view_state> state) : state_(std::move(state)) {}
  webview2_view(const webview2_view&) = delete;
  webview2_view& operator=(const webview2_view&) = delete;
  ~webview2_view() override { state_->close(); }

  [[nodiscard]] view_status status() const override { return state_->status(); }
  [[nodiscard]] std::string failure() const override { return state_->failure(); }
  result<void> navigate(std::string_view address) override { return state_->navigate(address); }
  void set_bounds(const RECT& bounds) override { state_->set_bounds(bounds); }
  void set_visible(bool visible) override { state_->set_visible(visible); }
  void move_focus() override { state_->move_focus(); }
  void parent_moved() override { state_->parent_moved(); }
  void reload() override { state_->reload(); }
  void show_page(std::string_view html) override { state_->show_page(html); }
  void restart() override { state_->restart(); }
  bool probe(std::string_view address) override { return state_->probe(address); }
  bool ask_to_leave() override { return state_->ask_to_leave(); }

 private:
  std::shared_ptr<view_state> state_;
};

class webview2_engine final : public web_engine {
 public:
  explicit webview2_engine(webview2_loader loader) : loader_(loader) {}
  webview2_engine(const webview2_engine&) = delete;
  webview2_engine& operator=(const webview2_engine&) = delete;
  ~webview2_engine() override = default;

  // The installed runtime, as the loader finds it with no runtime folder of our own.
  std::optional<std::string> runtime_version() override {
    com::task_string version;
    if (loader_.browser_version == nullptr ||
        FAILED(loader_.browser_version(nullptr, version.put())) || version.empty()) {
      return std::nullopt;
    }
    return platform::from_wide(version.get());
  }

  [[nodiscard]] bool loader_found() const override {
    return loader_.create_environment != nullptr && loader_.browser_version != nullptr;
  }

  result<std::unique_ptr<web_view>> create_view(HWND parent, view_options options,
                                                view_callbacks callbacks) override {
    std::vector<std::wstring> scripts;
    if (!callbacks.message) {
      // No route of the shell's own: the engine's command channel, refusing as the policy says.
      if (auto key = channel::new_key()) {
        scripts.push_back(platform::to_wide(top_frame_only(channel_entry_script(*key))));
        callbacks.message = [run_key = std::move(*key)](std::string_view message,
                                                        std::string_view source) {
          return answer_message(message, source, run_key);
        };
      }
    }
    scripts.push_back(platform::to_wide(top_frame_only(press_script())));
    if (options.opener_page_script) {
      scripts.push_back(platform::to_wide(top_frame_only(channel::opener_page_script())));
    }
    for (const std::string& script : options.main_frame_scripts) {
      scripts.push_back(platform::to_wide(top_frame_only(script)));
    }
    auto state = std::make_shared<view_state>(loader_, parent, std::move(options),
                                              std::move(callbacks), std::move(scripts));
    state->begin();
    if (state->status() == view_status::failed) {
      return error{state->failure()};
    }
    return std::unique_ptr<web_view>(std::make_unique<webview2_view>(std::move(state)));
  }

 private:
  webview2_loader loader_;
};

}  // namespace

std::unique_ptr<web_engine> make_webview2_engine(webview2_loader loader) {
  return std::make_unique<webview2_engine>(loader);
}

}  // namespace velk::shell::win32
