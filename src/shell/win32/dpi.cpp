/*
 * Tries the newest DPI function the system has and falls back to older ones, both to declare the
 * process's awareness and to read a window's DPI.
 */
#include "shell/win32/dpi.h"

#include "shell/win32/optional_functions.h"
#include "shell/window_geometry.h"

namespace velk::shell::win32 {

dpi_functions system_dpi_functions() {
  dpi_functions found;
  found.set_context = SET_PROCESS_DPI_AWARENESS_CONTEXT.find();
  found.set_awareness = SET_PROCESS_DPI_AWARENESS.find();
  found.set_aware = SET_PROCESS_DPI_AWARE.find();
  return found;
}

dpi_awareness declare_dpi_awareness(const dpi_functions& functions) {
  // A function that is there but refuses leads on to the next, just as a missing one does.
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

UINT window_dpi(HWND hwnd) {
  // Looked up on the first call alone; a null is kept too.
  static const auto get_dpi = GET_DPI_FOR_WINDOW.find();
  if (get_dpi != nullptr) {
    if (const UINT dpi = get_dpi(hwnd); dpi != 0) {
      return dpi;
    }
  }
  HDC dc = GetDC(hwnd);
  const int dpi = dc == nullptr ? 0 : GetDeviceCaps(dc, LOGPIXELSX);
  if (dc != nullptr) {
    ReleaseDC(hwnd, dc);
  }
  // No device context gives 0 here, and so BASE_DPI.
  return dpi > 0 ? static_cast<UINT>(dpi) : BASE_DPI;
}

int scaled(int logical, UINT dpi) {
  // One length serves as both sides; the height is dropped.
  return scale_to_dpi({logical, logical}, dpi).width;
}

}  // namespace velk::shell::win32
