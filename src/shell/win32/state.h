// The Win32 backend's state behind the shell interface, and the pieces its files share.
#pragma once

#include <windows.h>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/handover.h"
#include "shell/shell.h"
#include "shell/state_common.h"
#include "shell/win32/web_engine.h"

namespace velk::shell::detail {

struct window_state : window_common {
  HWND hwnd = nullptr;  // cleared when the window is destroyed
  HBRUSH background = nullptr;
  std::optional<logical_size> min_inner_size;
  std::optional<logical_size> max_inner_size;
  std::unique_ptr<win32::web_view> view;
  // While a page is fullscreen: the window's style and placement to go back to.
  std::optional<std::pair<LONG_PTR, WINDOWPLACEMENT>> before_fullscreen;

  window_state() = default;
  window_state(const window_state&) = delete;
  window_state& operator=(const window_state&) = delete;
  ~window_state();

  [[nodiscard]] bool is_open() const { return hwnd != nullptr; }
  void close() const { DestroyWindow(hwnd); }
};

struct app_state : app_common, std::enable_shared_from_this<app_state> {
  std::unique_ptr<win32::web_engine> engine;
  bool runtime_found = false;  // asked once, while building
  HICON default_icon = nullptr;

  // Set by the single-instance facility.
  HANDLE instance_mutex = nullptr;
  HWND instance_window = nullptr;            // message-only: where later launches hand over
  std::deque<platform::handover> handovers;  // validated, waiting for the loop

  app_state() = default;
  app_state(const app_state&) = delete;
  app_state& operator=(const app_state&) = delete;
  ~app_state();
};

}  // namespace velk::shell::detail

namespace velk::shell::win32 {

// The process's argument list, program path first, split by the Windows rules.
std::vector<std::string> process_args();
// The process's working directory; empty when it cannot be had.
std::string working_directory();
// The default handler for the address; does not wait, result ignored.
void open_with_default_handler(std::string_view address);
// LocalAppData\<identifier>, or empty when the known folder cannot be had.
std::wstring data_folder(std::string_view identifier);

// The dialog shown when a window is asked for and no runtime was found; returns when it is closed.
void show_missing_runtime_dialog();

// Creates a native window with its web view (after the runtime check).
result<std::shared_ptr<detail::window_state>> create_native_window(detail::app_state& state,
                                                                   window_options options);

// A function looked up at run time (GetProcAddress), as its real type.
template <typename function>
function function_cast(FARPROC address) {
  // Through void(*)(): the one cast between function types that compilers accept without warning.
  return reinterpret_cast<function>(reinterpret_cast<void (*)()>(address));
}

// An icon handle made from RGBA pixels, or nothing.
HICON icon_from_rgba(const rgba_image& image);

}  // namespace velk::shell::win32
