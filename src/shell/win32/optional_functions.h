// The system functions the shell uses where they exist, looked up by name at run time so that the
// program still starts on systems without them: each is listed here once, with the module it comes
// from, and is null where that system lacks it.
#pragma once

// clang-format off
#include <windows.h>  // first: the other system headers need its types
#include <commctrl.h>
#include <shellscalingapi.h>
// clang-format on

namespace velk::shell::win32 {

// A function looked up at run time (GetProcAddress), as its real type.
template <typename function>
function function_cast(FARPROC address) {
  // Through void(*)(): the one cast between function types that compilers accept without warning.
  return reinterpret_cast<function>(reinterpret_cast<void (*)()>(address));
}

// user32 and shcore come from the system folder alone; comctl32 by name, so that the version the
// executable's manifest selects is the one found.
enum class system_module { user32, shcore, comctl32 };

// `name` in `module`, or null where the system has either not. The module stays loaded.
[[nodiscard]] FARPROC find_system_function(system_module module, const char* name);

template <typename function>
struct optional_function {
  system_module module;
  const char* name;

  [[nodiscard]] function find() const {
    return function_cast<function>(find_system_function(module, name));
  }
};

// Declaring the process's DPI awareness: per monitor (v2) from Windows 10 1703, per monitor from
// Windows 8.1, system-wide from Windows Vista.
inline constexpr optional_function<BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT)>
    SET_PROCESS_DPI_AWARENESS_CONTEXT{system_module::user32, "SetProcessDpiAwarenessContext"};
inline constexpr optional_function<HRESULT(WINAPI*)(PROCESS_DPI_AWARENESS)>
    SET_PROCESS_DPI_AWARENESS{system_module::shcore, "SetProcessDpiAwareness"};
inline constexpr optional_function<BOOL(WINAPI*)()> SET_PROCESS_DPI_AWARE{system_module::user32,
                                                                          "SetProcessDPIAware"};
// A window's own DPI and the sizes at it, from Windows 10 1607; older systems have the desktop's.
inline constexpr optional_function<UINT(WINAPI*)(HWND)> GET_DPI_FOR_WINDOW{system_module::user32,
                                                                           "GetDpiForWindow"};
inline constexpr optional_function<int(WINAPI*)(int, UINT)> GET_SYSTEM_METRICS_FOR_DPI{
    system_module::user32, "GetSystemMetricsForDpi"};
inline constexpr optional_function<BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT)>
    ADJUST_WINDOW_RECT_EX_FOR_DPI{system_module::user32, "AdjustWindowRectExForDpi"};
// The task dialog, in version 6 of the common controls alone.
inline constexpr optional_function<HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*)>
    TASK_DIALOG_INDIRECT{system_module::comctl32, "TaskDialogIndirect"};

}  // namespace velk::shell::win32
