// What the shell asks of the system: the argument list, the working directory, the default handler
// for an address (run from the loop) and the user's language.
// clang-format off
#include <windows.h>  // first: the other system headers need its types
#include <shellapi.h>
// clang-format on

#include "platform/windows/win32_text.h"
#include "shell/win32/state.h"

namespace velk::shell::win32 {

std::vector<std::string> process_args() {
  std::vector<std::string> args;
  int count = 0;
  LPWSTR* parts = CommandLineToArgvW(GetCommandLineW(), &count);
  if (parts == nullptr) {
    return args;
  }
  args.reserve(static_cast<std::size_t>(count));
  for (int k = 0; k < count; ++k) {
    // A lone surrogate stays ill-formed, so such an argument is never taken for a deep link.
    const std::wstring_view part(parts[k]);
    args.push_back(platform::to_utf8_keeping_errors(
        std::u16string_view(reinterpret_cast<const char16_t*>(part.data()), part.size())));
  }
  LocalFree(parts);
  return args;
}

std::string working_directory() {
  const DWORD needed = GetCurrentDirectoryW(0, nullptr);
  if (needed == 0) {
    return {};
  }
  std::wstring directory(needed, L'\0');
  const DWORD length = GetCurrentDirectoryW(needed, directory.data());
  if (length == 0 || length >= needed) {
    return {};
  }
  directory.resize(length);
  return platform::from_wide(directory);
}

void open_with_default_handler(std::string_view address) {
  const std::wstring target = platform::to_wide(address);
  ShellExecuteW(nullptr, L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

namespace {

constexpr wchar_t TASKS_CLASS[] = L"com.velkarithe.app.tasks";

LRESULT CALLBACK tasks_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* state = reinterpret_cast<detail::app_state*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (message != WM_OPEN_QUEUED || state == nullptr) {
    return DefWindowProcW(hwnd, message, wparam, lparam);
  }
  // One at a time: opening may run a nested loop that posts more.
  while (!state->to_open.empty()) {
    const std::string address = std::move(state->to_open.front());
    state->to_open.pop_front();
    open_with_default_handler(address);
  }
  return 0;
}

}  // namespace

result<HWND> create_tasks_window(detail::app_state& state) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  window_class.lpfnWndProc = tasks_proc;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = TASKS_CLASS;
  if (RegisterClassExW(&window_class) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return error{"the shell's message window class could not be registered"};
  }
  HWND hwnd = CreateWindowExW(0, TASKS_CLASS, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
  if (hwnd == nullptr) {
    return error{"the shell's message window could not be created"};
  }
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&state));
  return hwnd;
}

std::string user_language() {
  ULONG count = 0;
  ULONG size = 0;
  if (GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, nullptr, &size) == FALSE ||
      size == 0) {
    return {};
  }
  std::wstring names(size, L'\0');
  if (GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, names.data(), &size) == FALSE) {
    return {};
  }
  return platform::from_wide(names.c_str());  // the first of the list of NUL-ended names
}

}  // namespace velk::shell::win32
