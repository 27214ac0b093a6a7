// The application, the builder and the event loop of the Win32 backend.
#include <objbase.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/win32/dpi.h"
#include "shell/win32/state.h"

namespace velk::shell {

namespace detail {

window_state::~window_state() {
  if (background != nullptr) {
    DeleteObject(background);
  }
  if (notice_font != nullptr) {
    DeleteObject(notice_font);
  }
  for (HICON icon : {big_icon, small_icon}) {
    if (icon != nullptr) {
      DestroyIcon(icon);
    }
  }
}

app_state::~app_state() {
  if (tasks_window != nullptr) {
    DestroyWindow(tasks_window);
  }
  if (instance_window != nullptr) {
    DestroyWindow(instance_window);
  }
  if (instance_mutex != nullptr) {
    CloseHandle(instance_mutex);
  }
  if (default_icon != nullptr) {
    DestroyIcon(default_icon);
  }
  if (com_started) {
    CoUninitialize();
  }
}

// ---- window ----

result<void> window_state::navigate(const url::url& target) {
  if (hwnd == nullptr || !view) {
    return error{"the window is gone"};
  }
  return view->navigate(target.href());
}

result<void> window_state::restore() {
  if (hwnd == nullptr) {
    return error{"the window is gone"};
  }
  if (IsIconic(hwnd) != FALSE) {
    ShowWindow(hwnd, SW_RESTORE);
  }
  return {};
}

result<void> window_state::focus() {
  if (hwnd == nullptr) {
    return error{"the window is gone"};
  }
  if (SetForegroundWindow(hwnd) == FALSE) {
    return error{"the window could not be brought to the front"};
  }
  if (view) {
    view->move_focus();  // an active window's keys go to the page
  }
  return {};
}

// ---- app ----

result<std::shared_ptr<window_state>> app_state::create_window(window_options options) {
  if (!loader_found) {
    // Installing the runtime again would not help: the program's own files are incomplete.
    win32::show_missing_loader_dialog();
    return error{"the installation is incomplete: WebView2Loader.dll could not be loaded"};
  }
  if (!runtime_found) {
    win32::show_missing_runtime_dialog();
    return error{"could not find the WebView2 Runtime"};
  }
  return win32::create_native_window(*this, std::move(options));
}

std::vector<std::string> app_state::args() const {
  return win32::process_args();
}

void app_state::open_url(std::string_view address) {
  to_open.emplace_back(address);
  if (tasks_window != nullptr) {
    PostMessageW(tasks_window, win32::WM_OPEN_QUEUED, 0, 0);
  }
}

}  // namespace detail

// ---- built_app ----

int built_app::run() && {
  detail::app_state& state = *state_->app;
  // The loop starts here: the manifest declares no window, so the set-up hook is all there is to
  // do.
  if (const std::optional<int> end = detail::run_setup_hook(state)) {
    return *end;  // 0: the user closed the window while it started
  }
  MSG message{};
  for (;;) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) {
      return static_cast<int>(message.wParam);  // WM_QUIT after the last window closed: 0
    }
    if (got == -1) {
      return 1;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

// ---- builder ----

result<std::optional<built_app>> builder::build(shell::context context, program_hooks hooks) {
  // Before any window, the single-instance facility's included: a window's DPI awareness is fixed
  // when it is made, and an unaware one is stretched as a bitmap above 100 % display scale.
  (void)win32::declare_dpi_awareness(win32::system_dpi_functions());
  auto state = std::make_shared<detail::app_state>();
  state->context = std::move(context);
  state->hooks = std::move(hooks);
  // The program's facilities, in the order added.
  auto role = detail::init_facilities(*state, state_->facilities);
  if (!role) {
    return role.failure();
  }
  if (*role == instance_role::handed_over) {
    return std::optional<built_app>();
  }
  // The engine calls back on this thread, which must be a single-threaded apartment; opening an
  // address may go through shell extensions, which need COM too.
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {
    return error{"COM could not be started on the window's thread"};
  }
  state->com_started = true;
  auto tasks = win32::create_tasks_window(*state);
  if (!tasks) {
    return tasks.failure();
  }
  state->tasks_window = *tasks;
  if (state->context.default_window_icon) {
    state->default_icon = win32::icon_from_rgba(*state->context.default_window_icon);
  }
  // Asked once whether a web engine runtime is installed; after the facilities, so that a later
  // launch, which has ended by now, never loads the engine.
  state->engine = win32::make_web_engine();
  state->loader_found = state->engine->loader_found();
  state->runtime_found = state->loader_found && state->engine->runtime_version().has_value();

  return std::optional<built_app>(
      std::make_unique<detail::built_state>(detail::built_state{std::move(state)}));
}

}  // namespace velk::shell
