// A scripted engine in place of the web engine runtime, for a test build of the whole Windows
// program (velkarithe_scripted.exe) under Wine, where no runtime exists. It reports a runtime,
// makes a plain child window as the view, puts every navigation through the shell's navigation
// callback, answers the local origin through the shell's serve_local, and logs all of it, one line
// per event, to the file named by VELK_SCRIPTED_LOG. Page behaviour comes from the rules file named
// by VELK_SCRIPTED_PAGES: lines "<address prefix> <action> <argument>", each rule firing once,
// after the first page whose address starts with the prefix has loaded:
//   navigate <address>  the page navigates (the navigation callback judges it)
//   message <text>      the page posts a command-channel message ("\n" for a line break, "{key}"
//                       for the run's key); the answer is logged
//   close               the user closes the window
// Both variables belong to this test build only; the program itself reads none.
#include <windows.h>

#include <cstdio>
#include <deque>
#include <fstream>
#include <string>
#include <vector>

#include "platform/windows/win32_text.h"
#include "shell/command_channel.h"
#include "shell/local_origin.h"
#include "shell/win32/web_engine.h"
#include "shell/win32/webview2/channel_route.h"
#include "url/url.h"

namespace velk::shell::win32 {

namespace {

constexpr wchar_t VIEW_CLASS[] = L"velk.scripted.view";
constexpr UINT WM_PAGE_ACTION = WM_APP + 7;

std::wstring environment(const wchar_t* name) {
  const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) {
    return {};
  }
  std::wstring value(size, L'\0');
  value.resize(GetEnvironmentVariableW(name, value.data(), size));
  return value;
}

void log_line(const std::string& line) {
  const std::wstring path = environment(L"VELK_SCRIPTED_LOG");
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
  const std::wstring path = environment(L"VELK_SCRIPTED_PAGES");
  if (path.empty()) {
    return rules;
  }
  std::ifstream in(platform::from_wide(path));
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

bool is_local(std::string_view address) {
  const auto parsed = url::parse(address);
  return parsed && parsed->scheme == "http" && parsed->host == LOCAL_HOST && !parsed->port;
}

class scripted_view final : public web_view {
 public:
  scripted_view(HWND parent, view_callbacks callbacks, std::string key)
      : parent_(parent),
        callbacks_(std::move(callbacks)),
        key_(std::move(key)),
        rules_(read_rules()) {
    child_ = CreateWindowExW(0, VIEW_CLASS, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, parent, nullptr,
                             GetModuleHandleW(nullptr), this);
  }
  scripted_view(const scripted_view&) = delete;
  scripted_view& operator=(const scripted_view&) = delete;
  ~scripted_view() override {
    if (child_ != nullptr && IsWindow(child_) != FALSE) {
      SetWindowLongPtrW(child_, GWLP_USERDATA, 0);
      DestroyWindow(child_);
    }
  }

  [[nodiscard]] bool has_window() const { return child_ != nullptr; }

  // The engine's navigation: navigation-starting first, then the load.
  result<void> navigate(std::string_view address) override {
    const navigation_decision decision = callbacks_.navigation_starting
                                             ? callbacks_.navigation_starting(address)
                                             : navigation_decision::allow;
    log_line(std::string(decision == navigation_decision::allow ? "allow " : "cancel ") +
             std::string(address));
    if (decision == navigation_decision::cancel) {
      return {};
    }
    if (is_local(address) && callbacks_.serve_local) {
      const std::string target = local_request_target(address);
      const assets::response answer = callbacks_.serve_local(target);
      log_line("serve " + target + " " + std::to_string(answer.status) + " " +
               std::string(answer.content_type) + " " + std::string(answer.key) + " " +
               std::to_string(answer.body.size()));
    } else {
      log_line("load " + std::string(address));
    }
    current_ = address;
    for (rule& r : rules_) {
      if (!r.fired && current_.starts_with(r.prefix)) {
        r.fired = true;
        actions_.push_back(&r);
        PostMessageW(child_, WM_PAGE_ACTION, 0, 0);
      }
    }
    return {};
  }

  void set_bounds(const RECT& bounds) override {
    MoveWindow(child_, bounds.left, bounds.top, bounds.right - bounds.left,
               bounds.bottom - bounds.top, TRUE);
  }

  // What the page does, later, from the loop.
  void next_action() {
    if (actions_.empty()) {
      return;
    }
    const rule* r = actions_.front();
    actions_.pop_front();
    if (r->action == "navigate") {
      log_line("page-navigate " + r->argument);
      (void)navigate(r->argument);
    } else if (r->action == "message") {
      std::string text = r->argument;
      if (const auto at = text.find("{key}"); at != std::string::npos) {
        text.replace(at, 5, key_);
      }
      const std::string answer = callbacks_.message ? callbacks_.message(text, current_) : "";
      log_line("reply " + answer);
    } else if (r->action == "close") {
      log_line("close");
      PostMessageW(parent_, WM_CLOSE, 0, 0);
    }
  }

 private:
  HWND parent_;
  HWND child_ = nullptr;
  view_callbacks callbacks_;
  std::string key_;
  std::vector<rule> rules_;
  std::deque<const rule*> actions_;
  std::string current_;
};

LRESULT CALLBACK view_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* view = reinterpret_cast<scripted_view*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (message == WM_PAGE_ACTION && view != nullptr) {
    view->next_action();
    return 0;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

std::string hex_color(color value) {
  char text[8];
  std::snprintf(text, sizeof(text), "#%02X%02X%02X", value.r, value.g, value.b);
  return text;
}

class scripted_engine final : public web_engine {
 public:
  std::optional<std::string> runtime_version() override {
    log_line("runtime-version 0.0.0.0-scripted");
    return "0.0.0.0-scripted";
  }

  result<std::unique_ptr<web_view>> create_view(HWND parent, view_options options,
                                                view_callbacks callbacks) override {
    WNDCLASSEXW view_class{};
    view_class.cbSize = sizeof(view_class);
    view_class.lpfnWndProc = view_proc;
    view_class.hInstance = GetModuleHandleW(nullptr);
    view_class.lpszClassName = VIEW_CLASS;
    RegisterClassExW(&view_class);  // fails harmlessly when already registered

    std::string key;
    if (!callbacks.message) {
      // As the WebView2 adapter does: the engine's own channel route, refusing every command.
      auto made = channel::new_key();
      key = made ? *made : std::string();
      callbacks.message = [key](std::string_view message, std::string_view source) {
        return answer_message(message, source, key);
      };
    }
    log_line("view user-agent=" + options.user_agent +
             " background=" + hex_color(options.background) +
             " data-folder=" + platform::from_wide(options.data_folder) +
             " scripts=" + std::to_string(options.main_frame_scripts.size()));
    auto view = std::make_unique<scripted_view>(parent, std::move(callbacks), std::move(key));
    if (!view->has_window()) {
      return error{"the scripted view's window could not be created"};
    }
    return std::unique_ptr<web_view>(std::move(view));
  }
};

}  // namespace

// Linked ahead of the shell library, this takes the place of the engine the build would choose.
std::unique_ptr<web_engine> make_web_engine() {
  return std::make_unique<scripted_engine>();
}

}  // namespace velk::shell::win32
