// One instance per user and session: a named mutex in the session's local namespace tells a later
// launch that an instance runs, and a hidden message-only window, found by its class name, takes
// the later launch's argument list and working directory (WM_COPYDATA). Both are named after the
// identifier and the user (platform/windows/instance_name.h), so that one user never hands a launch
// to another's window.
#include <span>

#include "platform/windows/instance_name.h"
#include "platform/windows/win32_text.h"
#include "shell/win32/state.h"

namespace velk::shell::win32 {
namespace {

// COPYDATASTRUCT::dwData of a handover; the payload carries its own version.
constexpr ULONG_PTR HANDOVER_TAG = 0x564B484F;  // "VKHO"
constexpr UINT WM_DELIVER = WM_APP + 1;
// How long a later launch looks for the running instance's window (it may still be starting) and
// waits for it to take the message.
constexpr int FIND_ATTEMPTS = 100;
constexpr DWORD FIND_PAUSE_MS = 50;
constexpr UINT SEND_TIMEOUT_MS = 5000;

detail::app_state* state_of(HWND hwnd) {
  return reinterpret_cast<detail::app_state*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

// Any process on the desktop can send this window a message, so every payload is checked before it
// is queued; the handler runs later, from the loop, so the sender is never kept waiting for it.
LRESULT CALLBACK instance_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  detail::app_state* state = state_of(hwnd);
  if (state == nullptr) {
    return DefWindowProcW(hwnd, message, wparam, lparam);
  }
  if (message == WM_COPYDATA) {
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
    if (data == nullptr || data->dwData != HANDOVER_TAG ||
        data->cbData > platform::HANDOVER_MAX_BYTES ||
        (data->cbData > 0 && data->lpData == nullptr)) {
      return FALSE;
    }
    auto launch = platform::decode_handover(
        std::span(static_cast<const std::uint8_t*>(data->lpData), data->cbData));
    if (!launch) {
      return FALSE;
    }
    state->handovers.push_back(std::move(*launch));
    PostMessageW(hwnd, WM_DELIVER, 0, 0);
    return TRUE;
  }
  if (message == WM_DELIVER) {
    if (state->handovers.empty()) {
      return 0;
    }
    platform::handover launch = std::move(state->handovers.front());
    state->handovers.pop_front();
    if (state->hooks.on_second_launch) {
      // A copy: the handler may be replaced while it runs.
      const second_launch_handler handler = state->hooks.on_second_launch;
      app running{state->shared_from_this()};
      handler(running, std::move(launch.args), std::move(launch.cwd));
    }
    return 0;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

// Whether the running instance took the launch; it may still be starting, so it is looked for a
// while.
bool hand_over(const std::wstring& class_name) {
  HWND target = nullptr;
  for (int attempt = 0; attempt < FIND_ATTEMPTS; ++attempt) {
    target = FindWindowExW(HWND_MESSAGE, nullptr, class_name.c_str(), nullptr);
    if (target != nullptr) {
      break;
    }
    Sleep(FIND_PAUSE_MS);
  }
  if (target != nullptr) {
    // Windows lets the running instance take the foreground only if this launch grants it.
    DWORD process = 0;
    GetWindowThreadProcessId(target, &process);
    if (process != 0) {
      AllowSetForegroundWindow(process);
    }
    const auto payload = platform::encode_handover({process_args(), working_directory()});
    if (payload) {
      COPYDATASTRUCT data{};
      data.dwData = HANDOVER_TAG;
      data.cbData = static_cast<DWORD>(payload->size());
      data.lpData = const_cast<std::uint8_t*>(payload->data());
      DWORD_PTR answer = 0;
      return SendMessageTimeoutW(target, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data),
                                 SMTO_ABORTIFHUNG, SEND_TIMEOUT_MS, &answer) != 0 &&
             answer == TRUE;
    }
  }
  return false;
}

// Whether this process runs elevated (as administrator); when that cannot be told, it is taken to,
// so that the same user's launches still reach it.
bool process_elevated() {
  HANDLE token = nullptr;
  if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token) == FALSE) {
    return true;
  }
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  const BOOL read =
      GetTokenInformation(token, TokenElevation, &elevation, sizeof(elevation), &size);
  CloseHandle(token);
  return read == FALSE || elevation.TokenIsElevated != 0;
}

result<instance_role> handed_over(const std::wstring& name) {
  if (!hand_over(name)) {
    return error{"the running instance did not take this launch"};
  }
  return instance_role::handed_over;
}

}  // namespace

}  // namespace velk::shell::win32

namespace velk::shell::detail {

result<instance_role> claim_single_instance(app_state& state) {
  const auto named = platform::instance_name(state.context.identifier);
  if (!named) {
    return error{"the user of this process could not be identified"};
  }
  const std::wstring& name = *named;
  const std::wstring mutex_name = L"Local\\" + name;
  HANDLE mutex = CreateMutexW(nullptr, FALSE, mutex_name.c_str());
  const DWORD created = GetLastError();
  if (mutex != nullptr && created == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    return win32::handed_over(name);
  }
  // The mutex exists but belongs to someone this process may not open: another instance runs.
  if (mutex == nullptr && created == ERROR_ACCESS_DENIED) {
    return win32::handed_over(name);
  }
  if (mutex == nullptr) {
    return error{"the single-instance mutex could not be created"};
  }
  state.instance_mutex = mutex;

  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  window_class.lpfnWndProc = win32::instance_proc;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = name.c_str();
  if (RegisterClassExW(&window_class) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return error{"the single-instance window class could not be registered"};
  }
  HWND hwnd = CreateWindowExW(0, name.c_str(), name.c_str(), 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
  if (hwnd == nullptr) {
    return error{"the single-instance window could not be created"};
  }
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&state));
  // An instance started as administrator still takes the same user's ordinary launches: the
  // payload is checked like any other. An ordinary instance needs no opening in the filter.
  if (win32::process_elevated()) {
    ChangeWindowMessageFilterEx(hwnd, WM_COPYDATA, MSGFLT_ALLOW, nullptr);
  }
  state.instance_window = hwnd;
  return instance_role::running;
}

}  // namespace velk::shell::detail
