// Test-only helper that acts on the program from outside, as another process on the desktop would:
//   open <address>   ShellExecuteW "open", as a browser hands over an address of the scheme
//   launch <address> runs the command registered for the scheme under HKEY_CURRENT_USER with "%1"
//                    replaced by the address, as the Windows shell does, and waits for it
//   lone EXE ARG...  runs EXE with the arguments, each quoted, "{lone}" in them replaced by the
//   lone
//                    surrogate U+D800 (no Linux command line can carry one), and waits for it
//   send-bad         sends malformed handovers to the running instance; prints "<case> <answer>"
//   refusing-instance <seconds>  holds the single-instance objects of the program's user and
//                    refuses every handover, as an instance that cannot take them would; prints
//                    "ready" once it holds them
//   count-dialogs    waits for an "Error" dialog, then prints how many top-level windows have
//                    that title
//   dialog           waits for the "Error" dialog, prints its title and the text of each control
//                    (newlines as \n), then presses its OK button
//   lock-classes     makes HKEY_CURRENT_USER\Software\Classes refuse every lasting key
//   record <file> <argument>...  appends its arguments, tab-separated, as a line to the file (a
//                    stand-in browser)

// clang-format off
#include <windows.h>  // first: the other system headers need its types
#include <shellapi.h>
// clang-format on

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "platform/handover.h"
#include "platform/windows/instance_name.h"
#include "platform/windows/win32_text.h"

namespace {

using velk::platform::from_wide;
using velk::platform::to_wide;

constexpr ULONG_PTR HANDOVER_TAG = 0x564B484F;

std::string escaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out += c;
    }
  }
  return out;
}

std::string text_of(HWND hwnd) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
  const int length = GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()));
  text.resize(static_cast<std::size_t>(length < 0 ? 0 : length));
  return from_wide(text);
}

std::vector<std::uint8_t> le32(std::uint32_t value) {
  return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
          static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

std::vector<std::uint8_t> payload(std::uint32_t version, std::uint32_t count,
                                  const std::vector<std::u16string>& texts) {
  std::vector<std::uint8_t> out = {'V', 'K', 'H', 'O'};
  for (const auto& part : {le32(version), le32(count)}) {
    out.insert(out.end(), part.begin(), part.end());
  }
  for (const auto& text : texts) {
    const auto length = le32(static_cast<std::uint32_t>(text.size()));
    out.insert(out.end(), length.begin(), length.end());
    for (const char16_t unit : text) {
      out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
      out.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
  }
  return out;
}

int send_bad() {
  const auto name = velk::platform::instance_name("com.velkarithe.app");
  HWND target = name ? FindWindowExW(HWND_MESSAGE, nullptr, name->c_str(), nullptr) : nullptr;
  if (target == nullptr) {
    std::puts("no-instance");
    return 1;
  }
  auto good = payload(1, 2, {u"probe.exe", u"bad-case", u"C:\\"});
  auto trailing = good;
  trailing.push_back(0);
  auto truncated = good;
  truncated.pop_back();
  std::vector<std::uint8_t> huge(velk::platform::HANDOVER_MAX_BYTES + 16, 0);
  std::memcpy(huge.data(), good.data(), good.size());

  struct bad_case {
    const char* name;
    ULONG_PTR tag;
    std::vector<std::uint8_t> bytes;
  };
  const std::vector<bad_case> cases = {
      {"wrong-tag", 0x1234, good},
      {"empty", HANDOVER_TAG, {}},
      {"version-2", HANDOVER_TAG, payload(2, 2, {u"probe.exe", u"bad-case", u"C:\\"})},
      {"no-arguments", HANDOVER_TAG, payload(1, 0, {u"C:\\"})},
      {"count-too-large", HANDOVER_TAG, payload(1, 0x7FFFFFFF, {u"probe.exe"})},
      {"truncated", HANDOVER_TAG, truncated},
      {"trailing", HANDOVER_TAG, trailing},
      {"oversized", HANDOVER_TAG, huge},
      {"lone-surrogate-in-directory", HANDOVER_TAG,
       payload(1, 2, {u"probe.exe", u"bad-case", std::u16string{u'C', 0xD800}})},
      {"embedded-nul", HANDOVER_TAG,
       payload(1, 2, {u"probe.exe", std::u16string{u'a', 0}, u"C:\\"})},
  };
  for (const auto& item : cases) {
    COPYDATASTRUCT data{};
    data.dwData = item.tag;
    data.cbData = static_cast<DWORD>(item.bytes.size());
    data.lpData = item.bytes.empty() ? nullptr : const_cast<std::uint8_t*>(item.bytes.data());
    DWORD_PTR answer = 0;
    const LRESULT sent = SendMessageTimeoutW(
        target, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG, 5000, &answer);
    std::printf("%s %s\n", item.name,
                sent == 0 ? "timeout" : (answer != 0 ? "accepted" : "dropped"));
  }
  return 0;
}

int run_and_wait(std::wstring command) {
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                     &startup, &process) == FALSE) {
    std::puts("not-started");
    return 1;
  }
  WaitForSingleObject(process.hProcess, 60000);
  DWORD status = 1;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  std::printf("status\t%lu\n", static_cast<unsigned long>(status));
  return 0;
}

int launch(const std::wstring& address) {
  std::wstring command(32768, L'\0');
  DWORD size = static_cast<DWORD>(command.size() * sizeof(wchar_t));
  if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Classes\\velkarithe\\shell\\open\\command",
                   nullptr, RRF_RT_REG_SZ, nullptr, command.data(), &size) != ERROR_SUCCESS) {
    std::puts("no-command");
    return 1;
  }
  command.resize(wcslen(command.c_str()));
  const auto at = command.find(L"%1");
  if (at == std::wstring::npos) {
    std::puts("no-placeholder");
    return 1;
  }
  command.replace(at, 2, address);
  std::printf("command\t%s\n", from_wide(command).c_str());
  return run_and_wait(command);
}

int launch_with_lone_surrogate(int count, LPWSTR* argv) {
  std::wstring command;
  for (int k = 2; k < count; ++k) {
    std::wstring arg = argv[k];
    for (auto at = arg.find(L"{lone}"); at != std::wstring::npos; at = arg.find(L"{lone}")) {
      arg.replace(at, 6, std::wstring(1, static_cast<wchar_t>(0xD800)));
    }
    command += (command.empty() ? L"\"" : L" \"") + arg + L"\"";
  }
  return run_and_wait(command);
}

// Makes HKCU\Software\Classes a volatile key (a fresh prefix has none yet): no lasting key can be
// made under a volatile one, so every write of the program's registration fails.
int lock_classes() {
  HKEY classes = nullptr;
  DWORD disposition = 0;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Classes", 0, nullptr, REG_OPTION_VOLATILE,
                      KEY_READ, nullptr, &classes, &disposition) != ERROR_SUCCESS) {
    std::puts("not-made");
    return 1;
  }
  RegCloseKey(classes);
  HKEY probe = nullptr;
  const LONG made =
      RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Classes\\velk-lock-probe", 0, nullptr,
                      REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &probe, nullptr);
  if (made == ERROR_SUCCESS) {
    RegCloseKey(probe);
  }
  std::printf("new\t%d\tprobe\t%ld\n", disposition == REG_CREATED_NEW_KEY ? 1 : 0, made);
  return disposition == REG_CREATED_NEW_KEY && made != ERROR_SUCCESS ? 0 : 1;
}

HWND find_dialog(int seconds) {
  for (int k = 0; k < seconds * 10; ++k) {
    if (HWND dialog = FindWindowW(nullptr, L"Error")) {
      return dialog;
    }
    Sleep(100);
  }
  return nullptr;
}

int count_dialogs() {
  if (find_dialog(60) == nullptr) {
    std::puts("0");
    return 1;
  }
  Sleep(500);
  int count = 0;
  EnumWindows(
      [](HWND hwnd, LPARAM data) -> BOOL {
        if (IsWindowVisible(hwnd) != FALSE && text_of(hwnd) == "Error") {
          ++*reinterpret_cast<int*>(data);
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&count));
  std::printf("%d\n", count);
  return 0;
}

int read_dialog() {
  HWND dialog = find_dialog(60);
  if (dialog == nullptr) {
    std::puts("no-dialog");
    return 1;
  }
  Sleep(500);  // let it finish laying out its controls
  std::printf("title\t%s\n", escaped(text_of(dialog)).c_str());
  struct found {
    HWND ok = nullptr;
  } state;
  EnumChildWindows(
      dialog,
      [](HWND child, LPARAM data) -> BOOL {
        wchar_t name[64] = {};
        GetClassNameW(child, name, 64);
        const std::string text = text_of(child);
        std::printf("control\t%s\t%s\n", from_wide(name).c_str(), escaped(text).c_str());
        if (text == "OK") {
          reinterpret_cast<found*>(data)->ok = child;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&state));
  std::fflush(stdout);
  if (state.ok == nullptr) {
    std::puts("no-ok-button");
    return 1;
  }
  PostMessageW(state.ok, BM_CLICK, 0, 0);
  std::puts("pressed\tOK");
  return 0;
}

LRESULT CALLBACK refusing_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  return message == WM_COPYDATA ? FALSE : DefWindowProcW(hwnd, message, wparam, lparam);
}

int refusing_instance(DWORD seconds) {
  const auto name = velk::platform::instance_name("com.velkarithe.app");
  if (!name) {
    return 1;
  }
  HANDLE mutex = CreateMutexW(nullptr, FALSE, (L"Local\\" + *name).c_str());
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  window_class.lpfnWndProc = refusing_proc;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = name->c_str();
  RegisterClassExW(&window_class);
  HWND hwnd = CreateWindowExW(0, name->c_str(), name->c_str(), 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
  if (mutex == nullptr || hwnd == nullptr) {
    return 1;
  }
  std::puts("ready");
  std::fflush(stdout);
  const ULONGLONG until = GetTickCount64() + seconds * 1000ULL;
  MSG message{};
  while (GetTickCount64() < until) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE) != FALSE) {
      DispatchMessageW(&message);
    }
  }
  DestroyWindow(hwnd);
  CloseHandle(mutex);
  return 0;
}

}  // namespace

int main() {
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
  if (argv == nullptr || count < 2) {
    return 2;
  }
  const std::string command = from_wide(argv[1]);
  int status = 2;
  if (command == "open" && count == 3) {
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", argv[2], nullptr, nullptr, SW_SHOWNORMAL));
    std::printf("%lld\n", static_cast<long long>(result));
    status = result > 32 ? 0 : 1;
  } else if (command == "launch" && count == 3) {
    status = launch(argv[2]);
  } else if (command == "lone" && count >= 3) {
    status = launch_with_lone_surrogate(count, argv);
  } else if (command == "send-bad") {
    status = send_bad();
  } else if (command == "refusing-instance" && count == 3) {
    status = refusing_instance(static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10)));
  } else if (command == "count-dialogs") {
    status = count_dialogs();
  } else if (command == "dialog") {
    status = read_dialog();
  } else if (command == "lock-classes") {
    status = lock_classes();
  } else if (command == "record" && count >= 3) {
    // Stands in for a browser: appends its arguments, tab-separated, as one line to the file.
    if (FILE* file = _wfopen(argv[2], L"ab")) {
      for (int k = 3; k < count; ++k) {
        std::fprintf(file, "%s%s", k > 3 ? "\t" : "", from_wide(argv[k]).c_str());
      }
      std::fputc('\n', file);
      std::fclose(file);
      status = 0;
    }
  }
  LocalFree(argv);
  std::fflush(stdout);
  return status;
}
