// A stand-in for the engine SDK's WebView2Loader.dll, for tests of the shipped program under Wine,
// where no runtime exists: the same two exports, and behind them the fake runtime objects, driven
// by a script. The program under test is an unchanged copy of the release folder's velkarithe.exe
// with this DLL beside it.
//
// It logs one line per event to the file named by VELK_SCRIPTED_LOG: runtime-version, view
// (user agent, background, data folder, scripts), allow/cancel <address>, serve <target> <status>
// <content type> <bytes>, load <address>, and what the rules did. VELK_SCRIPTED_FAIL set to
// "environment" or "controller" makes that step fail. Rules come from the file named by
// VELK_SCRIPTED_PAGES, lines "<address prefix> <action> <argument>", each firing once, after the
// first page whose address starts with the prefix has loaded:
//   navigate <address>             the page navigates (navigation-starting judges it)
//   message <text>                 the page posts a message ("\n" for a line break, "{key}" for the
//                                  run's channel key); the answers are logged
//   new-window <click|script> <address>   the page asks for a new window
//   fullscreen <on|off>            the page enters or leaves fullscreen; the window is logged
//   minimize                       the user minimises the window
//   report                         the window's state is logged
//   close                          the user closes the window
#include <windows.h>

#include <cstdio>
#include <deque>
#include <fstream>
#include <string>
#include <vector>

#include "platform/windows/win32_text.h"
#include "webview2_fakes.h"

namespace velk::fake {
namespace {

using platform::from_wide;
using platform::to_wide;

std::wstring environment_variable(const wchar_t* name) {
  const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) {
    return {};
  }
  std::wstring value(size, L'\0');
  value.resize(GetEnvironmentVariableW(name, value.data(), size));
  return value;
}

void log_line(const std::string& line) {
  const std::wstring path = environment_variable(L"VELK_SCRIPTED_LOG");
  if (path.empty()) {
    return;
  }
  if (FILE* file = _wfopen(path.c_str(), L"ab")) {
    std::fputs(line.c_str(), file);
    std::fputc('\n', file);
    std::fclose(file);
  }
}

struct rule {
  std::string prefix;
  std::string action;
  std::string argument;
  bool fired = false;
};

std::string unescape(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
      out.push_back('\n');
      ++i;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::vector<rule> read_rules() {
  std::vector<rule> rules;
  const std::wstring path = environment_variable(L"VELK_SCRIPTED_PAGES");
  if (path.empty()) {
    return rules;
  }
  std::ifstream in(from_wide(path));
  std::string line;
  while (std::getline(in, line)) {
    const auto first = line.find(' ');
    if (line.empty() || line.front() == '#' || first == std::string::npos) {
      continue;
    }
    const auto second = line.find(' ', first + 1);
    rule r;
    r.prefix = line.substr(0, first);
    r.action = line.substr(first + 1,
                           second == std::string::npos ? std::string::npos : second - first - 1);
    if (second != std::string::npos) {
      r.argument = unescape(std::string_view(line).substr(second + 1));
    }
    rules.push_back(std::move(r));
  }
  return rules;
}

std::string hex_color(const COREWEBVIEW2_COLOR& value) {
  char text[8];
  std::snprintf(text, sizeof(text), "#%02X%02X%02X", value.R, value.G, value.B);
  return text;
}

std::string rect_text(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
         "," + std::to_string(r.bottom);
}

// The script: what the page and the user do, run from the program's own message loop.
class script {
 public:
  script() : rules_(read_rules()) {}

  void judged(const std::wstring& uri, bool allowed) {
    log_line((allowed ? "allow " : "cancel ") + from_wide(uri));
    if (allowed) {
      loaded(uri);
    }
  }

  void loaded(const std::wstring& uri) {
    webview& view = the_runtime().view();
    if (!view_logged_) {
      view_logged_ = true;
      const controller& control = the_runtime().the_controller();
      log_line("view user-agent=" + from_wide(view.the_settings->user_agent.value_or(L"")) +
               " background=" + (control.background ? hex_color(*control.background) : "") +
               " data-folder=" + from_wide(the_runtime().user_data_folder.value_or(L"")) +
               " scripts=" + std::to_string(view.scripts.size()));
    }
    const std::string address = from_wide(uri);
    if (auto answer = view.request(uri)) {
      std::string type;
      const auto at = answer->headers.find(L"Content-Type: ");
      if (at != std::wstring::npos) {
        type =
            from_wide(answer->headers.substr(at + 14, answer->headers.find(L'\r', at) - at - 14));
      }
      const std::string target = address.substr(address.find('/', 7));
      log_line("serve " + target + " " + std::to_string(answer->status) + " " + type + " " +
               std::to_string(answer->body.size()));
    } else {
      log_line("load " + address);
    }
    for (rule& r : rules_) {
      if (!r.fired && address.starts_with(r.prefix)) {
        r.fired = true;
        actions_.push_back(&r);
        SetTimer(nullptr, 0, 0, &script::on_timer);
      }
    }
  }

  static script& the() {
    static script instance;
    return instance;
  }

 private:
  static void CALLBACK on_timer(HWND /*hwnd*/, UINT /*message*/, UINT_PTR id, DWORD /*time*/) {
    KillTimer(nullptr, id);
    the().next_action();
  }

  void next_action() {
    if (actions_.empty()) {
      return;
    }
    const rule* r = actions_.front();
    actions_.pop_front();
    webview& view = the_runtime().view();
    HWND window = the_runtime().the_environment->parent;
    if (r->action == "navigate") {
      log_line("page-navigate " + r->argument);
      view.start_navigation(to_wide(r->argument), false);
    } else if (r->action == "message") {
      std::string text = r->argument;
      if (const auto at = text.find("{key}"); at != std::string::npos) {
        text.replace(at, 5, key_of(view.scripts.empty() ? L"" : view.scripts.front()));
      }
      for (const std::wstring& answer : view.post_from_page(view.current, to_wide(text))) {
        log_line("reply " + from_wide(answer));
      }
    } else if (r->action == "new-window") {
      const auto space = r->argument.find(' ');
      const bool by_user = r->argument.substr(0, space) == "click";
      const std::string address = r->argument.substr(space + 1);
      const auto outcome = view.request_new_window(to_wide(address), by_user);
      log_line("new-window " + address + " handled=" + std::to_string(outcome.handled) +
               " window=" + std::to_string(outcome.window_given));
    } else if (r->action == "fullscreen") {
      view.set_fullscreen(r->argument == "on");
      report(window, "fullscreen-" + r->argument);
    } else if (r->action == "minimize") {
      ShowWindow(window, SW_MINIMIZE);
      report(window, "minimized");
    } else if (r->action == "report") {
      report(window, "report");
    } else if (r->action == "close") {
      log_line("close");
      PostMessageW(window, WM_CLOSE, 0, 0);
    }
  }

  static void report(HWND window, const std::string& what) {
    RECT outer{};
    GetWindowRect(window, &outer);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
    log_line(what + " caption=" + std::to_string((style & WS_CAPTION) == WS_CAPTION) +
             " iconic=" + std::to_string(IsIconic(window) != FALSE) +
             " foreground=" + std::to_string(GetForegroundWindow() == window) +
             " rect=" + rect_text(outer) + " monitor=" + rect_text(monitor.rcMonitor));
  }

  std::vector<rule> rules_;
  std::deque<const rule*> actions_;
  bool view_logged_ = false;
};

// Creation completes later, from the program's loop, as the runtime's does.
void CALLBACK complete_creation(HWND /*hwnd*/, UINT /*message*/, UINT_PTR id, DWORD /*time*/) {
  KillTimer(nullptr, id);
  const std::wstring fail = environment_variable(L"VELK_SCRIPTED_FAIL");
  the_runtime().complete_creation(fail == L"environment" ? E_ACCESSDENIED : S_OK,
                                  fail == L"controller" ? E_FAIL : S_OK);
}

}  // namespace
}  // namespace velk::fake

extern "C" {

__declspec(dllexport) HRESULT STDAPICALLTYPE
    GetAvailableCoreWebView2BrowserVersionString(PCWSTR browser_folder, LPWSTR* version) {
  velk::fake::the_runtime().version = L"0.0.0.0-scripted";
  velk::fake::log_line("runtime-version 0.0.0.0-scripted");
  return velk::fake::browser_version(browser_folder, version);
}

__declspec(dllexport) HRESULT STDAPICALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR browser_folder, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  auto& runtime = velk::fake::the_runtime();
  runtime.reset();
  runtime.view().after_navigation = [](const std::wstring& uri, bool allowed) {
    velk::fake::script::the().judged(uri, allowed);
  };
  const HRESULT asked =
      velk::fake::create_environment(browser_folder, user_data_folder, options, handler);
  SetTimer(nullptr, 0, 0, &velk::fake::complete_creation);
  return asked;
}

}  // extern "C"
