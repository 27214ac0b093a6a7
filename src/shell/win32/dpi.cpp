#include "shell/win32/dpi.h"

#include "shell/win32/state.h"

namespace velk::shell::win32 {

dpi_functions system_dpi_functions() {
  dpi_functions found;
  // From the system folder only; both stay loaded for the process's life, as they would anyway.
  if (HMODULE user32 = LoadLibraryExW(L"user32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {
    found.set_context = function_cast<decltype(found.set_context)>(
        GetProcAddress(user32, "SetProcessDpiAwarenessContext"));
    found.set_aware =
        function_cast<decltype(found.set_aware)>(GetProcAddress(user32, "SetProcessDPIAware"));
  }
  if (HMODULE shcore = LoadLibraryExW(L"shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {
    found.set_awareness = function_cast<decltype(found.set_awareness)>(
        GetProcAddress(shcore, "SetProcessDpiAwareness"));
  }
  return found;
}

dpi_awareness declare_dpi_awareness(const dpi_functions& functions) {
  if (functions.set_context != nullptr &&
      functions.set_context(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2) != FALSE) {
    return dpi_awareness::per_monitor_v2;
  }
  if (functions.set_awareness != nullptr &&
      SUCCEEDED(functions.set_awareness(PROCESS_PER_MONITOR_DPI_AWARE))) {
    return dpi_awareness::per_monitor;
  }
  if (functions.set_aware != nullptr && functions.set_aware() != FALSE) {
    return dpi_awareness::system;
  }
  return dpi_awareness::unaware;
}

}  // namespace velk::shell::win32
