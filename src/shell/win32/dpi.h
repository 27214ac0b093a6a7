// The process's DPI awareness, declared at run time before the first window: the program's
// manifest declares none, and an unaware window is stretched as a bitmap above 100 % display scale.
// And a window's DPI, by which its parts are sized.
#pragma once

// clang-format off
#include <windows.h>  // first: the other system headers need its types
#include <shellscalingapi.h>
// clang-format on

namespace velk::shell::win32 {

// The system's three ways to declare it, newest first; each may be missing on older systems.
struct dpi_functions {
  BOOL(WINAPI* set_context)(DPI_AWARENESS_CONTEXT) = nullptr;       // user32, Windows 10 1703
  HRESULT(WINAPI* set_awareness)(PROCESS_DPI_AWARENESS) = nullptr;  // shcore, Windows 8.1
  BOOL(WINAPI* set_aware)() = nullptr;                              // user32, Windows Vista
};

// The functions as this system has them, looked up by name.
[[nodiscard]] dpi_functions system_dpi_functions();

enum class dpi_awareness { per_monitor_v2, per_monitor, system, unaware };

// Declares the best awareness the system accepts: per monitor (v2, which also scales the frame and
// the system's dialogs), else per monitor, else system-wide.
dpi_awareness declare_dpi_awareness(const dpi_functions& functions);

// The DPI of the window's display; the desktop's where the system has no DPI per window.
[[nodiscard]] UINT window_dpi(HWND hwnd);
// `logical` pixels at `dpi`.
[[nodiscard]] int scaled(int logical, UINT dpi);

}  // namespace velk::shell::win32
