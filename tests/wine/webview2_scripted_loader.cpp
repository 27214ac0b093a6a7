// A stand-in for the engine SDK's WebView2Loader.dll, for tests of the shipped program under Wine,
// where no runtime exists: the same two exports, and behind them the fake runtime objects, driven
// by a script. The program under test is an unchanged copy of the release folder's velkarithe.exe
// with this DLL beside it.
//
// It logs one line per event to the file named by VELK_SCRIPTED_LOG: runtime-version, environment
// (each one asked for) and browser-arguments <its options' additional arguments, or "-">, view
// (user agent, background, data folder, scripts), allow/cancel <address>, serve <target> <status>
// <content type> <bytes>, load <address>, call <what>
// [<argument>] for each call the program makes on the controller and the view's settings (bounds,
// visible, move-focus, parent-moved, error-page, execute-script) and each reload, fail <address>
// <status> for a navigation that failed, error-page <address> when the engine's own error page
// would show for it, probe <address> <answered|silent> for a script that asks for the server, and
// what the rules did. VELK_SCRIPTED_FAIL set to "environment" or "controller" makes that step fail
// (with E_ACCESSDENIED, E_FAIL), "controller-once" the first controller only,
// "controller-invalid-state" every controller with ERROR_INVALID_STATE,
// "environment-invalid-state" makes every environment fail with ERROR_INVALID_STATE and
// "environment-invalid-state-once" the first only, "controller-after-restart" makes the second
// and third controllers (the one after the engine's process ended and its retry) fail,
// "navigation-handler" makes adding the navigation handler fail. VELK_SCRIPTED_START set to "slow"
// completes the first controller 3 s after its environment, "close" also has the user close the
// window meanwhile, "never" never completes the environment; "restart-slow" completes every later
// controller (after the engine's process ended) 3 s after its environment, and "restart-never"
// never completes a later environment. Rules come from the file named by
// VELK_SCRIPTED_PAGES, lines "<address prefix> <action> <argument>", each firing once, after the
// first page whose address starts with the prefix has loaded:
//   navigate <address>             the page navigates: as in Chromium, the page's beforeunload runs
//                                  first (see beforeunload), and then navigation-starting judges it
//   bridge-open <address>          the game page asks the bridge script to open the address in the
//                                  user's browser (VelkaritheDesktop.openExternal), as the bridge
//                                  the program registered does it: a message to the host, or a
//                                  navigation of the page to the sentinel URL
//   message <text>                 the page posts a message ("\n" for a line break, "{key}" for the
//                                  run's channel key); the answers are logged
//   new-window <click|script> <address>   the page asks for a new window
//   fullscreen <on|off>            the page enters or leaves fullscreen; the window is logged
//   minimize                       the user minimises the window
//   restore                        the user restores the window
//   move                           the user moves the window
//   reactivate                     another window takes the foreground, then this one again
//   process-failed <render|browser|unresponsive>   that engine process ends, or the page's process
//                                  does not answer
//   retry                          the user presses the notice's Retry button
//   frame-request <address>        a frame in the page requests the address; the answer is logged
//   server-down <status>           from now on, loads of web addresses fail with that
//                                  COREWEBVIEW2_WEB_ERROR_STATUS (a number)
//   server-up                      from now on they load again
//   page-reload                    the page reloads itself (the off notice's Retry)
//   wait <ms>                      the next action comes that much later
//   key <keys> <prevents|leaves>   the player presses keys ("Ctrl+Shift+P": modifiers, then one of
//                                  A-Z, 0-9, F1-F12, Left, Right, Plus, Minus, Add, Subtract, Num0)
//                                  while the page listens for them, and prevents their default or
//                                  leaves it. Logged as "key <keys> handled=<0|1> browser-key=<0|1>
//                                  page=<got|prevented|none> action=<the engine's|none>": the
//                                  program's answer and what the engine then did, in the
//                                  reference's order (the event, the engine's own action, then the
//                                  page, unless the key was handled)
//   beforeunload <stay|leave>      the page arms beforeunload, and the player answers the engine's
//                                  question so; from then on, until another page loads, every
//                                  navigation the program starts logs "unload asked=1 answer=..."
//                                  (without: "unload asked=0"), and stay keeps the page
//   download <main|frame> <click|script> <address> <name> [<redirected to>]
//                                  a download of the address, as the main frame's navigation (the
//                                  player's click or a script's, redirected when a second address
//                                  is given) or a subframe's became, with the name
//                                  (percent-encoded) the engine suggests in its default path.
//                                  Logged once its event is done: "download <name> saved <path>"
//                                  (the file then holds the fixture's bytes and the name) or
//                                  "download <name> cancelled", with " handled=<0|1> deferred=<0|1>
//                                  ui-thread=<0|1>"; or "download <name> not-started" when the
//                                  navigation was cancelled
//   press <top|frame>              the player presses in the top document or in a frame, as the
//                                  press script the program registered reports it (a press in a
//                                  frame takes the focus from the top document's window)
//   dialog <cancel|accept|type <path>>   the player answers the save dialog, once it shows: logged
//                                  "dialog folder=<the folder it shows> name=<the name offered>"
//   prompt <yes|no>                the player answers the save dialog's question whether to
//                                  replace a file; logged "prompt"
//   report                         the window's state is logged, and the notice it shows
//   close                          the user closes the window
// clang-format off
#include <windows.h>
#include <commdlg.h>
#include <knownfolders.h>
#include <shlobj.h>
// clang-format on

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <deque>
#include <fstream>
#include <string>
#include <utility>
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

// The bytes every saved download holds, before its name.
constexpr std::string_view DOWNLOAD_BYTES = "velkarithe download fixture ";

std::string percent_decoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() &&
        std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out.push_back(static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::wstring downloads_folder() {
  PWSTR path = nullptr;
  std::wstring folder;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Downloads, KF_FLAG_DEFAULT, nullptr, &path))) {
    folder = path;
  }
  CoTaskMemFree(path);
  return folder;
}

// The save dialog the program shows, or its question whether to replace a file: a dialog of this
// thread that is shown and enabled, with the file name box or without it.
HWND find_dialog(bool save_dialog) {
  struct search {
    bool save_dialog;
    HWND found = nullptr;
  } wanted{save_dialog};
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND window, LPARAM data) -> BOOL {
        auto& s = *reinterpret_cast<search*>(data);
        wchar_t name[16]{};
        GetClassNameW(window, name, 16);
        const bool has_name_box =
            GetDlgItem(window, 0x47c) != nullptr || GetDlgItem(window, 0x480) != nullptr;
        if (std::wstring_view(name) == L"#32770" && IsWindowVisible(window) != FALSE &&
            IsWindowEnabled(window) != FALSE && has_name_box == s.save_dialog) {
          s.found = window;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&wanted));
  return wanted.found;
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

// A key and its modifiers, as a rule names them.
struct key_press {
  UINT key = 0;
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
};

key_press parse_keys(const std::string& text) {
  key_press press;
  std::size_t start = 0;
  while (true) {
    const auto plus = text.find('+', start);
    const std::string part = text.substr(start, plus == std::string::npos ? plus : plus - start);
    if (plus == std::string::npos) {
      static const std::pair<const char*, UINT> NAMED[] = {
          {"Left", VK_LEFT},       {"Right", VK_RIGHT}, {"Plus", VK_OEM_PLUS},
          {"Minus", VK_OEM_MINUS}, {"Add", VK_ADD},     {"Subtract", VK_SUBTRACT},
          {"Num0", VK_NUMPAD0},
      };
      for (const auto& [name, code] : NAMED) {
        if (part == name) {
          press.key = code;
        }
      }
      if (press.key == 0 && part.size() == 1) {
        press.key = static_cast<UINT>(part[0]);
      } else if (press.key == 0 && part.size() > 1 && part[0] == 'F') {
        press.key = VK_F1 + static_cast<UINT>(std::stoul(part.substr(1))) - 1;
      }
      return press;
    }
    press.ctrl |= part == "Ctrl";
    press.shift |= part == "Shift";
    press.alt |= part == "Alt";
    start = plus + 1;
  }
}

// The engine's own action for a key, as its browser does (none: the key is only the page's).
std::string engine_action(const std::string& keys) {
  static const std::pair<const char*, const char*> ACTIONS[] = {
      {"Ctrl+P", "print"},
      {"Ctrl+Shift+P", "print"},
      {"Ctrl+F", "find"},
      {"F3", "find"},
      {"Shift+F3", "find"},
      {"Ctrl+G", "find"},
      {"Ctrl+Shift+G", "find"},
      {"F7", "caret-browsing"},
      {"Ctrl+S", "save"},
      {"Ctrl+U", "view-source"},
      {"Ctrl+N", "new-window"},
      {"Ctrl+Shift+N", "new-window"},
      {"Ctrl+J", "downloads"},
      {"Ctrl+H", "history"},
      {"F5", "reload"},
      {"Ctrl+R", "reload"},
      {"Shift+F5", "reload-past-cache"},
      {"Ctrl+F5", "reload-past-cache"},
      {"Ctrl+Shift+R", "reload-past-cache"},
      {"Ctrl+Plus", "zoom-in"},
      {"Ctrl+Add", "zoom-in"},
      {"Ctrl+Minus", "zoom-out"},
      {"Ctrl+Subtract", "zoom-out"},
      {"Ctrl+0", "zoom-reset"},
      {"Ctrl+Num0", "zoom-reset"},
      {"Alt+Left", "back"},
      {"Alt+Right", "forward"},
  };
  for (const auto& [named, action] : ACTIONS) {
    if (keys == named) {
      return action;
    }
  }
  return "none";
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
      leave_answer_.clear();  // a new document, which has armed nothing
    }
    if (allowed && outcome(uri)) {
      log_line("fail " + from_wide(uri) + " " + std::to_string(*outcome(uri)));
      if (the_runtime().view().the_settings->error_page) {
        log_line("error-page " + from_wide(uri));
      }
    } else if (allowed) {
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
      }
    }
    if (!actions_.empty() && !timer_set_) {
      timer_set_ = true;
      SetTimer(nullptr, 0, 0, &script::on_timer);
    }
  }

  // A script the program runs in the page: one that asks for the server (as the start page does)
  // gets its answer a moment later, as the page's message.
  void executed(const std::wstring& text) {
    const std::wstring marker = L"fetch(\"";
    const auto at = text.find(marker);
    if (at == std::wstring::npos || text.find(L"velk-probe") == std::wstring::npos) {
      return;
    }
    const auto start = at + marker.size();
    const std::wstring address = text.substr(start, text.find(L'"', start) - start);
    const bool answered = !outcome(address);
    log_line("probe " + from_wide(address) + (answered ? " answered" : " silent"));
    answers_.push_back(answered ? L"velk-probe answered" : L"velk-probe silent");
    SetTimer(nullptr, 0, 0, &script::on_answer);
  }

  // The engine runs the page's beforeunload before a navigation the program starts: whether the
  // page asked, and the player's answer to the engine's question.
  bool may_unload() {
    if (leave_answer_.empty()) {
      log_line("unload asked=0");
      return true;
    }
    log_line("unload asked=1 answer=" + leave_answer_);
    return leave_answer_ == "leave";
  }

  static script& the() {
    static script instance;
    return instance;
  }

 private:
  static void CALLBACK on_answer(HWND /*hwnd*/, UINT /*message*/, UINT_PTR id, DWORD /*time*/) {
    KillTimer(nullptr, id);
    script& self = the();
    if (!self.answers_.empty()) {
      const std::wstring answer = self.answers_.front();
      self.answers_.pop_front();
      the_runtime().view().post_from_page(the_runtime().view().current, answer);
    }
  }

  // One action at a time, the next a moment after the last, so that what an action set off (a
  // message the program posted itself, a view made again) is done before the next one.
  static void CALLBACK on_timer(HWND /*hwnd*/, UINT /*message*/, UINT_PTR id, DWORD /*time*/) {
    KillTimer(nullptr, id);
    script& self = the();
    self.next_action();
    self.timer_set_ = !self.actions_.empty();
    if (self.timer_set_) {
      SetTimer(nullptr, 0, std::exchange(self.pause_ms_, ACTION_PAUSE_MS), &script::on_timer);
    }
  }

  void next_action() {
    if (actions_.empty()) {
      return;
    }
    const rule* r = actions_.front();
    actions_.pop_front();
    webview& view = the_runtime().view();
    // The window the views were made in; an engine that never got as far as a view has none.
    if (the_runtime().the_environment->parent != nullptr) {
      window_ = the_runtime().the_environment->parent;
    }
    HWND window = window_;
    if (r->action == "navigate") {
      log_line("page-navigate " + r->argument);
      page_navigation(view, to_wide(r->argument));
    } else if (r->action == "bridge-open") {
      log_line("bridge-open " + r->argument);
      const std::wstring sentinel =
          L"https://open.velkarithe.invalid/#" + to_wide(uri_component(r->argument));
      const bool by_message =
          std::any_of(view.scripts.begin(), view.scripts.end(), [](const std::wstring& text) {
            return text.find(L"VelkaritheDesktop") != std::wstring::npos &&
                   text.find(L"post(\"velk-open\\n\"") != std::wstring::npos;
          });
      if (by_message) {
        view.post_from_page(view.current, L"velk-open\n" + sentinel);
      } else {
        page_navigation(view, sentinel);
      }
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
    } else if (r->action == "restore") {
      ShowWindow(window, SW_RESTORE);
      report(window, "restored");
    } else if (r->action == "move") {
      RECT outer{};
      GetWindowRect(window, &outer);
      SetWindowPos(window, nullptr, outer.left + 20, outer.top + 20, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER);
      log_line("moved");
    } else if (r->action == "reactivate") {
      HWND other = CreateWindowExW(0, L"STATIC", L"other", WS_POPUP | WS_VISIBLE, 0, 0, 40, 40,
                                   nullptr, nullptr, nullptr, nullptr);
      SetForegroundWindow(other);
      log_line("deactivated");
      SetForegroundWindow(window);
      DestroyWindow(other);
      log_line("reactivated");
    } else if (r->action == "process-failed") {
      log_line("process-failed " + r->argument);
      view.fail_process(r->argument == "browser"
                            ? COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED
                        : r->argument == "unresponsive"
                            ? COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE
                            : COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED);
    } else if (r->action == "retry") {
      log_line("retry");
      if (HWND button = GetDlgItem(window, 101)) {
        SendMessageW(button, BM_CLICK, 0, 0);
      }
    } else if (r->action == "server-down") {
      log_line("server-down " + r->argument);
      down_status_ = std::stoi(r->argument);
    } else if (r->action == "server-up") {
      log_line("server-up");
      down_status_.reset();
    } else if (r->action == "page-reload") {
      log_line("page-reload");
      view.Reload();
    } else if (r->action == "wait") {
      pause_ms_ = static_cast<UINT>(std::stoul(r->argument));
    } else if (r->action == "frame-request") {
      const auto answer = view.request(to_wide(r->argument), true);
      log_line("frame-request " + r->argument + " " +
               (answer ? std::to_string(answer->status) + " " + std::to_string(answer->body.size())
                       : std::string("not-answered")));
    } else if (r->action == "key") {
      const auto space = r->argument.find(' ');
      const std::string keys = r->argument.substr(0, space);
      const bool prevents = r->argument.substr(space + 1) == "prevents";
      const key_press press = parse_keys(keys);
      const auto answer =
          the_runtime().the_controller().press_key(press.key, press.ctrl, press.shift, press.alt);
      const std::string action =
          answer.handled || !answer.browser_key_enabled ? std::string("none") : engine_action(keys);
      const char* page = answer.handled ? "none" : prevents ? "prevented" : "got";
      log_line("key " + keys + " handled=" + std::to_string(answer.handled) + " browser-key=" +
               std::to_string(answer.browser_key_enabled) + " page=" + page + " action=" + action);
    } else if (r->action == "beforeunload") {
      leave_answer_ = r->argument;
      log_line("beforeunload armed");
    } else if (r->action == "download") {
      download(view, r->argument);
    } else if (r->action == "press") {
      log_line("press " + r->argument);
      const bool reported =
          std::any_of(view.scripts.begin(), view.scripts.end(), [](const std::wstring& text) {
            return text.find(L"post(\"velk-press\\ntop\")") != std::wstring::npos;
          });
      if (reported) {
        view.post_from_page(view.current,
                            r->argument == "top" ? L"velk-press\ntop" : L"velk-press\naway");
      }
    } else if (r->action == "dialog" || r->action == "prompt") {
      // The dialog opens from the program's loop a moment after the download; until then, wait.
      HWND dialog = find_dialog(r->action == "dialog");
      if (dialog == nullptr && ++dialog_waits_ < 100) {
        actions_.push_front(r);
        pause_ms_ = 100;
        return;
      }
      dialog_waits_ = 0;
      if (r->action == "dialog") {
        answer_dialog(dialog, r->argument);
      } else {
        log_line("prompt");
        PostMessageW(dialog, WM_COMMAND, r->argument == "yes" ? IDYES : IDNO, 0);
      }
    } else if (r->action == "report") {
      report(window, "report");
    } else if (r->action == "close") {
      log_line("close");
      PostMessageW(window, WM_CLOSE, 0, 0);
    }
  }

  // A navigation the page starts: Chromium runs the page's beforeunload before the host hears of
  // it, and a page the player keeps never tells the host.
  void page_navigation(webview& view, const std::wstring& uri) {
    if (!leave_answer_.empty()) {
      log_line("unload asked=1 answer=" + leave_answer_);
      if (leave_answer_ != "leave") {
        return;
      }
    }
    view.start_navigation(uri, false);
  }

  // encodeURIComponent's encoding.
  static std::string uri_component(std::string_view text) {
    std::string out;
    for (const char c : text) {
      const auto byte = static_cast<unsigned char>(c);
      if (std::isalnum(byte) != 0 ||
          std::string_view("-_.!~*'()").find(c) != std::string_view::npos) {
        out.push_back(c);
      } else {
        char hex[4];
        std::snprintf(hex, sizeof(hex), "%%%02X", byte);
        out += hex;
      }
    }
    return out;
  }

  static void download(webview& view, const std::string& argument) {
    std::vector<std::string> parts;
    for (std::size_t start = 0; start <= argument.size();) {
      const auto space = argument.find(' ', start);
      parts.push_back(argument.substr(start, space == std::string::npos ? space : space - start));
      start = space == std::string::npos ? argument.size() + 1 : space + 1;
    }
    if (parts.size() < 4) {
      log_line("download malformed");
      return;
    }
    const std::string name = percent_decoded(parts[3]);
    const std::wstring path = downloads_folder() + L"\\" + to_wide(name);
    const bool started = view.start_download(
        to_wide(parts[2]), parts[0] == "main", parts[1] == "click", path,
        [name](const webview::download_result& done) {
          if (!done.cancelled) {
            if (FILE* file = _wfopen(done.path.c_str(), L"wb")) {
              std::fputs((std::string(DOWNLOAD_BYTES) + name).c_str(), file);
              std::fclose(file);
            }
          }
          log_line("download " + name +
                   (done.cancelled ? " cancelled" : " saved " + from_wide(done.path)) +
                   " handled=" + std::to_string(done.handled) +
                   " deferred=" + std::to_string(done.deferred) +
                   " ui-thread=" + std::to_string(done.on_ui_thread));
        },
        parts.size() > 4 ? to_wide(parts[4]) : std::wstring());
    if (!started) {
      log_line("download " + name + " not-started");
    }
  }

  static void answer_dialog(HWND dialog, const std::string& answer) {
    std::wstring folder(MAX_PATH * 4, L'\0');
    std::wstring name(MAX_PATH * 4, L'\0');
    if (dialog != nullptr) {
      SendMessageW(dialog, CDM_GETFOLDERPATH, folder.size(),
                   reinterpret_cast<LPARAM>(folder.data()));
      SendMessageW(dialog, CDM_GETSPEC, name.size(), reinterpret_cast<LPARAM>(name.data()));
    }
    log_line("dialog folder=" + from_wide(folder.c_str()) + " name=" + from_wide(name.c_str()));
    if (dialog == nullptr) {
      return;
    }
    if (answer.starts_with("type ")) {
      const std::wstring typed = to_wide(answer.substr(5));
      SendMessageW(dialog, CDM_SETCONTROLTEXT, 0x47c, reinterpret_cast<LPARAM>(typed.c_str()));
      SendMessageW(dialog, CDM_SETCONTROLTEXT, 0x480, reinterpret_cast<LPARAM>(typed.c_str()));
    }
    const int button = answer == "cancel" ? IDCANCEL : IDOK;
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, button)));
  }

  static void report(HWND window, const std::string& what) {
    RECT outer{};
    GetWindowRect(window, &outer);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
    RECT client{};
    GetClientRect(window, &client);
    // The smallest client area the window can be given, from its own size limits.
    MINMAXINFO limits{};
    SendMessageW(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
    const LONG frame_x = (outer.right - outer.left) - client.right;
    const LONG frame_y = (outer.bottom - outer.top) - client.bottom;
    log_line(what + " caption=" + std::to_string((style & WS_CAPTION) == WS_CAPTION) +
             " iconic=" + std::to_string(IsIconic(window) != FALSE) + " foreground=" +
             std::to_string(GetForegroundWindow() == window) + " rect=" + rect_text(outer) +
             " monitor=" + rect_text(monitor.rcMonitor) + " work=" + rect_text(monitor.rcWork) +
             " client=" + std::to_string(client.right) + "x" + std::to_string(client.bottom) +
             " min-client=" + std::to_string(limits.ptMinTrackSize.x - frame_x) + "x" +
             std::to_string(limits.ptMinTrackSize.y - frame_y) +
             " dpi=" + std::to_string(GetDpiForWindow(window)) + " awareness=" + awareness(window) +
             " instance-awareness=" + instance_awareness() +
             " display-required=" + std::to_string(display_required()));
    // The notice, when the window shows one: its text and its button's.
    HWND retry = GetDlgItem(window, 101);
    std::wstring text(256, L'\0');
    if (retry != nullptr && IsWindowVisible(retry) != FALSE) {
      std::string line = "notice";
      for (HWND part = GetWindow(window, GW_CHILD); part != nullptr;
           part = GetWindow(part, GW_HWNDNEXT)) {
        if (IsWindowVisible(part) != FALSE &&
            GetWindowTextW(part, text.data(), static_cast<int>(text.size())) > 0) {
          line += " | " + from_wide(text.c_str());
        }
      }
      log_line(line);
    } else {
      log_line("notice -");
    }
  }

  // Whether the program's thread (the one the script runs on) keeps the display on: a call without
  // ES_CONTINUOUS changes no lasting state and gives the one before.
  static bool display_required() {
    const EXECUTION_STATE state = SetThreadExecutionState(ES_SYSTEM_REQUIRED);
    return (state & ES_CONTINUOUS) != 0 && (state & ES_DISPLAY_REQUIRED) != 0;
  }

  static std::string awareness_name(DPI_AWARENESS_CONTEXT context) {
    if (AreDpiAwarenessContextsEqual(context, DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2) !=
        FALSE) {
      return "per-monitor-v2";
    }
    switch (GetAwarenessFromDpiAwarenessContext(context)) {
      case DPI_AWARENESS_PER_MONITOR_AWARE:
        return "per-monitor";
      case DPI_AWARENESS_SYSTEM_AWARE:
        return "system";
      case DPI_AWARENESS_UNAWARE:
        return "unaware";
      default:
        return "invalid";
    }
  }

  // A window's awareness is fixed when it is made: it tells whether the program declared its own
  // before making it.
  static std::string awareness(HWND window) {
    return awareness_name(GetWindowDpiAwarenessContext(window));
  }

  // The single-instance facility's message window, made before the main window.
  static std::string instance_awareness() {
    for (HWND found = FindWindowExW(HWND_MESSAGE, nullptr, nullptr, nullptr); found != nullptr;
         found = FindWindowExW(HWND_MESSAGE, found, nullptr, nullptr)) {
      wchar_t name[256];
      DWORD process = 0;
      GetWindowThreadProcessId(found, &process);
      if (process == GetCurrentProcessId() && GetClassNameW(found, name, 256) > 0 &&
          std::wstring_view(name).starts_with(L"com.velkarithe.app.S-")) {
        return awareness_name(GetWindowDpiAwarenessContext(found));
      }
    }
    return "none";
  }

  static constexpr UINT ACTION_PAUSE_MS = 250;

  std::vector<rule> rules_;
  std::deque<const rule*> actions_;
  std::deque<std::wstring> answers_;
  bool timer_set_ = false;
  bool view_logged_ = false;
  int dialog_waits_ = 0;
  HWND window_ = nullptr;
  UINT pause_ms_ = ACTION_PAUSE_MS;
  std::string leave_answer_;  // the player's answer, while the page has beforeunload armed

 public:
  // While the "server" is down, web addresses fail with this status; nothing: they load.
  std::optional<int> down_status_;
  [[nodiscard]] std::optional<COREWEBVIEW2_WEB_ERROR_STATUS> outcome(
      const std::wstring& uri) const {
    const bool web = uri.starts_with(L"http") && !uri.starts_with(L"http://velkarithe.localhost");
    if (!web || !down_status_) {
      return std::nullopt;
    }
    return static_cast<COREWEBVIEW2_WEB_ERROR_STATUS>(*down_status_);
  }
};

int environments_made = 0;

// Creation completes later, from the program's loop, as the runtime's does: the environment, then
// the controller (after 3 s for a slow start, the first time only).
void CALLBACK complete_controller(HWND /*hwnd*/, UINT /*message*/, UINT_PTR id, DWORD /*time*/) {
  KillTimer(nullptr, id);
  const std::wstring fail = environment_variable(L"VELK_SCRIPTED_FAIL");
  // After a restart: the restart's controller and its retry's.
  const bool fails =
      fail == L"controller" || (fail == L"controller-once" && environments_made == 1) ||
      (fail == L"controller-after-restart" && (environments_made == 2 || environments_made == 3));
  const HRESULT code = fail == L"controller-invalid-state" ? HRESULT_FROM_WIN32(ERROR_INVALID_STATE)
                       : fails                             ? E_FAIL
                                                           : S_OK;
  auto& runtime = the_runtime();
  if (auto handler = std::exchange(runtime.the_environment->pending, {})) {
    handler->Invoke(code,
                    SUCCEEDED(code) ? runtime.the_environment->the_controller.get() : nullptr);
  }
}

void CALLBACK complete_environment(HWND /*hwnd*/, UINT /*message*/, UINT_PTR id, DWORD /*time*/) {
  KillTimer(nullptr, id);
  const bool first = environments_made++ == 0;
  const std::wstring fail = environment_variable(L"VELK_SCRIPTED_FAIL");
  HRESULT code = S_OK;
  if (fail == L"environment") {
    code = E_ACCESSDENIED;
  } else if (fail == L"environment-invalid-state" ||
             (fail == L"environment-invalid-state-once" && first)) {
    code = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
  }
  auto& runtime = the_runtime();
  if (auto handler = std::exchange(runtime.pending, {})) {
    handler->Invoke(code, SUCCEEDED(code) ? runtime.the_environment.get() : nullptr);
  }
  if (FAILED(code)) {
    return;
  }
  const std::wstring asked = environment_variable(L"VELK_SCRIPTED_START");
  const std::wstring start = first || asked == L"restart-slow" ? asked : L"";
  if (start == L"close" && runtime.the_environment->parent != nullptr) {
    log_line("close-while-starting");
    PostMessageW(runtime.the_environment->parent, WM_CLOSE, 0, 0);
  }
  SetTimer(nullptr, 0, start.empty() ? 0 : 3000, &complete_controller);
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
  velk::fake::log_line("environment");
  std::string arguments = "-";
  if (options != nullptr) {
    LPWSTR given = nullptr;
    if (SUCCEEDED(options->get_AdditionalBrowserArguments(&given)) && given != nullptr) {
      arguments = velk::platform::from_wide(given);
    }
    CoTaskMemFree(given);
  }
  velk::fake::log_line("browser-arguments " + arguments);
  runtime.view().after_navigation = [](const std::wstring& uri, bool allowed) {
    velk::fake::script::the().judged(uri, allowed);
  };
  runtime.view().outcome = [](const std::wstring& uri) {
    return velk::fake::script::the().outcome(uri);
  };
  runtime.view().on_execute = [](const std::wstring& script) {
    velk::fake::script::the().executed(script);
  };
  runtime.view().before_unload = [](const std::wstring& /*uri*/) {
    return velk::fake::script::the().may_unload();
  };
  runtime.observer = [](const std::string& call) { velk::fake::log_line("call " + call); };
  if (velk::fake::environment_variable(L"VELK_SCRIPTED_FAIL") == L"navigation-handler") {
    runtime.view().navigation_handler_result = E_FAIL;
  }
  const HRESULT asked =
      velk::fake::create_environment(browser_folder, user_data_folder, options, handler);
  static int environments_asked = 0;
  const std::wstring start = velk::fake::environment_variable(L"VELK_SCRIPTED_START");
  if (start != L"never" && (start != L"restart-never" || environments_asked++ == 0)) {
    SetTimer(nullptr, 0, 0, &velk::fake::complete_environment);
  }
  return asked;
}

}  // extern "C"
