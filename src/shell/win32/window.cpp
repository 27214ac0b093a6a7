// Native windows: the window class, creation at the DPI of the window's display and within its
// work area, the size limits, and the web view that fills the client area (hidden while minimised,
// given the keyboard focus whenever the window gets it). The engine's processes ending are
// web_process.cpp's.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/user_data_folder.h"
#include "platform/windows/win32_text.h"
#include "shell/local_origin.h"
#include "shell/win32/dpi.h"
#include "shell/win32/optional_functions.h"
#include "shell/win32/state.h"
#include "shell/win32/web_process.h"
#include "shell/window_geometry.h"

namespace velk::shell::win32 {
namespace {

constexpr wchar_t WINDOW_CLASS[] = L"com.velkarithe.app.window";
constexpr DWORD STYLE = WS_OVERLAPPEDWINDOW;
constexpr DWORD EX_STYLE = 0;
// Start-up gives the engine this long to make the view; the runtime gives no time-out of its own.
constexpr UINT START_LIMIT_MS = 30'000;

int metric_at(int index, UINT dpi) {
  static const auto for_dpi = GET_SYSTEM_METRICS_FOR_DPI.find();
  return for_dpi != nullptr ? for_dpi(index, dpi) : GetSystemMetrics(index);
}

// The window's icons from the program's own icon resource, in the sizes its DPI asks for (the
// system takes the nearest image), so that the title bar and the taskbar are sharp at any scale.
// Where one cannot be had, the window class's icon stays.
void set_icons(detail::window_state& window, UINT dpi) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  const struct {
    WPARAM which;
    int width;
    int height;
    HICON* kept;
  } sizes[] = {
      {ICON_BIG, metric_at(SM_CXICON, dpi), metric_at(SM_CYICON, dpi), &window.big_icon},
      {ICON_SMALL, metric_at(SM_CXSMICON, dpi), metric_at(SM_CYSMICON, dpi), &window.small_icon},
  };
  for (const auto& size : sizes) {
    auto* icon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(32512), IMAGE_ICON,
                                               size.width, size.height, LR_DEFAULTCOLOR));
    if (icon == nullptr) {
      continue;
    }
    SendMessageW(window.hwnd, WM_SETICON, size.which, reinterpret_cast<LPARAM>(icon));
    if (*size.kept != nullptr) {
      DestroyIcon(*size.kept);
    }
    *size.kept = icon;
  }
}

// The outer size of a window whose client area is `inner` logical pixels, at `dpi`.
pixel_size outer_size(logical_size inner, UINT dpi) {
  const pixel_size client = scale_to_dpi(inner, dpi);
  RECT rect{0, 0, client.width, client.height};
  static const auto adjust = ADJUST_WINDOW_RECT_EX_FOR_DPI.find();
  if (adjust == nullptr || adjust(&rect, STYLE, FALSE, EX_STYLE, dpi) == FALSE) {
    AdjustWindowRectEx(&rect, STYLE, FALSE, EX_STYLE);
  }
  return {rect.right - rect.left, rect.bottom - rect.top};
}

std::optional<pixel_rect> work_area(HWND hwnd) {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  if (GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &monitor) == FALSE) {
    return std::nullopt;
  }
  const RECT& work = monitor.rcWork;
  return pixel_rect{work.left, work.top, work.right, work.bottom};
}

// The first size: `inner` at the window's DPI, made to fit the work area of the window's monitor
// when it is larger (a 1366x768 screen, or 1920x1080 at 125 %), and then centred on it. Where it
// fits, the system's position stands, moved into the work area if it lies partly outside: the
// title bar is always where the player can take hold of it.
void place_first(HWND hwnd, logical_size inner, std::optional<logical_size> minimum) {
  const UINT dpi = window_dpi(hwnd);
  const pixel_size outer = outer_size(inner, dpi);
  const pixel_size least = minimum ? outer_size(*minimum, dpi) : pixel_size{};
  const std::optional<pixel_rect> work = work_area(hwnd);
  if (!work) {
    SetWindowPos(hwnd, nullptr, 0, 0, outer.width, outer.height,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return;
  }
  std::optional<pixel_rect> placed = fit_to_work_area(outer, least, *work);
  RECT system{};
  if (!placed && GetWindowRect(hwnd, &system) != FALSE) {
    placed = keep_in_work_area(
        {system.left, system.top, system.left + outer.width, system.top + outer.height}, *work);
  }
  if (placed) {
    SetWindowPos(hwnd, nullptr, placed->left, placed->top, placed->width(), placed->height(),
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

detail::window_state* state_of(HWND hwnd) {
  return reinterpret_cast<detail::window_state*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

}  // namespace

// A fullscreen page makes the window borderless over its whole monitor; leaving puts the window
// back as it was.
void set_fullscreen(detail::window_state& window, bool fullscreen) {
  HWND hwnd = window.hwnd;
  if (hwnd == nullptr || fullscreen == window.before_fullscreen.has_value()) {
    return;
  }
  if (fullscreen) {
    WINDOWPLACEMENT placement{};
    placement.length = sizeof(placement);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    if (GetWindowPlacement(hwnd, &placement) == FALSE ||
        GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &monitor) == FALSE) {
      return;
    }
    const LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
    window.before_fullscreen.emplace(style, placement);
    SetWindowLongPtrW(hwnd, GWL_STYLE, style & ~static_cast<LONG_PTR>(WS_OVERLAPPEDWINDOW));
    const RECT& area = monitor.rcMonitor;
    SetWindowPos(hwnd, HWND_TOP, area.left, area.top, area.right - area.left,
                 area.bottom - area.top, SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
    // The screen stays on while the game fills it: a gamepad is no activity to the system.
    SetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED);
  } else {
    SetThreadExecutionState(ES_CONTINUOUS);
    const auto [style, placement] = *std::exchange(window.before_fullscreen, std::nullopt);
    SetWindowLongPtrW(hwnd, GWL_STYLE, style);
    SetWindowPlacement(hwnd, &placement);
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
  }
}

// The view fills the client area below the notice, if it shows. A minimised window's client area
// is empty: the view is hidden then, and keeps its bounds.
void lay_out(detail::window_state& window) {
  RECT client{};
  if (IsIconic(window.hwnd) != FALSE || GetClientRect(window.hwnd, &client) == FALSE) {
    return;
  }
  client.top += place_notice(window, client);
  if (window.view) {
    window.view->set_bounds(client);
  }
}

namespace {

// Runs the window's messages until the engine has made the view or failed, or the time for it is
// up. A quit asked for meanwhile is passed on to the event loop.
void wait_for_view(detail::window_state& window) {
  MSG message{};
  window.start_timed_out = false;
  SetTimer(window.hwnd, START_TIMER, START_LIMIT_MS, nullptr);
  while (window.view && window.view->status() == win32::view_status::starting &&
         !window.start_timed_out) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) {
      PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    if (got == -1) {
      return;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  detail::window_state* window = state_of(hwnd);
  if (window == nullptr) {
    return DefWindowProcW(hwnd, message, wparam, lparam);
  }
  switch (message) {
    case WM_GETMINMAXINFO: {
      auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
      const UINT dpi = window_dpi(hwnd);
      if (window->min_inner_size) {
        pixel_size min = outer_size(*window->min_inner_size, dpi);
        if (const auto work = work_area(hwnd)) {
          min = least_size(min, *work);  // a window at its smallest still fits the screen
        }
        limits->ptMinTrackSize = {min.width, min.height};
      }
      if (window->max_inner_size) {
        const pixel_size max = outer_size(*window->max_inner_size, dpi);
        limits->ptMaxTrackSize = {max.width, max.height};
      }
      return 0;
    }
    case WM_DPICHANGED: {
      // The system's suggestion keeps the window's logical size on the new monitor.
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      if (window->notice != nullptr) {
        make_notice_font(*window, HIWORD(wparam));  // the notice's text keeps its logical size
      }
      set_icons(*window, HIWORD(wparam));
      SetWindowPos(hwnd, nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left, suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_ERASEBKGND: {
      RECT client{};
      GetClientRect(hwnd, &client);
      FillRect(reinterpret_cast<HDC>(wparam), &client, window->background);
      return 1;
    }
    case WM_CTLCOLORSTATIC: {
      // The notice's text on the window's own background.
      HDC dc = reinterpret_cast<HDC>(wparam);
      SetTextColor(dc, NOTICE_TEXT);
      SetBkMode(dc, TRANSPARENT);
      return reinterpret_cast<LRESULT>(window->background);
    }
    case WM_SIZE:
      // A minimised view renders nothing; its bounds stay as they were.
      if (window->view) {
        window->view->set_visible(wparam != SIZE_MINIMIZED);
      }
      lay_out(*window);
      return 0;
    case WM_MOVE:
    case WM_MOVING:
      if (window->view) {
        window->view->parent_moved();
      }
      return DefWindowProcW(hwnd, message, wparam, lparam);
    case WM_ACTIVATE: {
      // The keys reach the page whenever the window is active, not only after a click into it.
      const LRESULT done = DefWindowProcW(hwnd, message, wparam, lparam);
      if (LOWORD(wparam) != WA_INACTIVE && HIWORD(wparam) == 0 && window->view) {
        window->view->move_focus();
        if (window->unreachable) {
          try_again(*window);  // the player is back: maybe the network is too
        }
      }
      return done;
    }
    case WM_SETFOCUS:
      if (window->view) {
        window->view->move_focus();
      }
      return 0;
    case WM_COMMAND:
      if (LOWORD(wparam) == RETRY_ID && HIWORD(wparam) == BN_CLICKED) {
        retry(*window);
        return 0;
      }
      return DefWindowProcW(hwnd, message, wparam, lparam);
    case WM_PROCESS_ENDED:
      recover(*window, static_cast<process_ending>(wparam));
      return 0;
    case WM_RESTART_FAILED:
      stop_with_notice(*window, process_ending::engine);
      return 0;
    case WM_PAGE_UNRESPONSIVE:
      page_unresponsive(*window);
      return 0;
    case WM_PROBE_ANSWERED:
      probe_answered(*window, wparam != 0);
      return 0;
    case WM_TIMER:
      if (wparam == RECONNECT_TIMER) {
        try_again(*window);
        return 0;
      }
      if (wparam == UNRESPONSIVE_TIMER) {
        page_answers_again(*window);
        return 0;
      }
      if (wparam == START_TIMER) {
        KillTimer(hwnd, START_TIMER);
        window->start_timed_out = true;
        return 0;
      }
      return DefWindowProcW(hwnd, message, wparam, lparam);
    case WM_TRY_AGAIN:
      try_again(*window);
      return 0;
    case WM_SHOW_OFF_NOTICE:
      show_off_notice(*window);
      return 0;
    case WM_NAVIGATED:
      // Whatever loads next makes the notice's news old.
      hide_notice(*window);
      return 0;
    case WM_CLOSE:
      // The user closes the window (and so ends the program), even while start-up still runs. The
      // page may ask first, unless this close comes soon after the one before.
      if (auto app = window->app.lock()) {
        app->closed_by_user = true;
      }
      if (window->view && window->view->status() == win32::view_status::ready &&
          window->closes.ask(close_asks::clock::now()) && window->view->ask_to_leave()) {
        return 0;
      }
      return DefWindowProcW(hwnd, message, wparam, lparam);
    case WM_LEAVE_ALLOWED:
      DestroyWindow(hwnd);
      return 0;
    case WM_DESTROY: {
      if (window->before_fullscreen) {
        SetThreadExecutionState(ES_CONTINUOUS);  // the screen may sleep again
      }
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      window->hwnd = nullptr;
      window->view.reset();
      if (auto app = window->app.lock()) {
        std::erase_if(app->windows, [window](const auto& item) { return item.get() == window; });
        // The last window is gone: the loop ends and the process exits with status 0.
        if (app->windows.empty()) {
          PostQuitMessage(0);
        }
      }
      return 0;
    }
    default:
      return DefWindowProcW(hwnd, message, wparam, lparam);
  }
}

bool register_class(HICON icon) {
  static bool registered = false;
  if (registered) {
    return true;
  }
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  window_class.style = CS_HREDRAW | CS_VREDRAW;
  window_class.lpfnWndProc = window_proc;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.hIcon = icon;
  window_class.hIconSm = icon;
  window_class.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  window_class.lpszClassName = WINDOW_CLASS;
  registered = RegisterClassExW(&window_class) != 0;
  return registered;
}

COLORREF to_colorref(color value) {
  return RGB(value.r, value.g, value.b);
}

}  // namespace

result<std::shared_ptr<detail::window_state>> create_native_window(detail::app_state& state,
                                                                   window_options options) {
  if (!register_class(state.default_icon)) {
    return error{"the window class could not be registered"};
  }
  auto window = std::make_shared<detail::window_state>();
  window->label = options.label;
  window->background = CreateSolidBrush(to_colorref(options.window_background));
  window->min_inner_size = options.min_inner_size;
  window->max_inner_size = options.max_inner_size;
  window->scope = std::move(options.scope);
  window->reconnect_scope = std::move(options.reconnect_scope);
  window->game_origin = std::move(options.game_origin);
  window->on_navigation = std::move(options.on_navigation);
  window->app = state.weak_from_this();

  const std::wstring title = platform::to_wide(options.title);
  HWND hwnd = CreateWindowExW(EX_STYLE, WINDOW_CLASS, title.c_str(), STYLE, CW_USEDEFAULT,
                              CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                              GetModuleHandleW(nullptr), window.get());
  if (hwnd == nullptr) {
    return error{"the window could not be created"};
  }
  window->hwnd = hwnd;
  state.windows.push_back(window);
  set_icons(*window, window_dpi(hwnd));
  place_first(hwnd, options.inner_size, options.min_inner_size);

  view_options view;
  view.user_agent = std::move(options.user_agent);
  view.background = options.webview_background;
  view.data_folder = platform::user_data_folder(state.context.identifier);
  view.opener_page_script = state.opener_page_script;
  view.main_frame_scripts = std::move(options.main_frame_scripts);
  view.game_origin = window->game_origin;
  view.restart_limit_ms = START_LIMIT_MS;

  view_callbacks callbacks;
  std::weak_ptr<detail::window_state> weak = window;
  callbacks.navigation_starting = [weak](std::string_view address) {
    const auto owner = weak.lock();
    if (!owner) {
      return navigation_decision::allow;
    }
    const auto parsed = url::parse(address);
    if (parsed && is_try_asked(*owner, *parsed)) {
      return navigation_decision::cancel;
    }
    // An opening is made later, from the loop (app::open_url).
    if (!detail::carry_out_navigation(*owner, parsed ? &*parsed : nullptr)) {
      return navigation_decision::cancel;
    }
    if (owner->hwnd != nullptr) {
      PostMessageW(owner->hwnd, WM_NAVIGATED, 0, 0);
    }
    return navigation_decision::allow;
  };
  callbacks.serve_local = [](std::string_view target) { return assets::serve(target); };
  callbacks.open_in_browser = [weak_app = state.weak_from_this()](std::string_view address) {
    if (auto running = weak_app.lock(); running && running->new_windows_to_browser) {
      app{std::move(running)}.open_url(address);  // through the opener's flood limit
    }
  };
  callbacks.fullscreen_changed = [weak](bool fullscreen) {
    if (const auto owner = weak.lock()) {
      set_fullscreen(*owner, fullscreen);
    }
  };
  callbacks.navigation_completed = [weak](std::string_view address, bool loaded,
                                          const webview2_load_failure& failure) {
    if (const auto owner = weak.lock(); owner && owner->hwnd != nullptr) {
      navigation_completed(*owner, address, loaded, failure);
    }
  };
  callbacks.process_ended = [weak](process_ending ending) {
    if (const auto owner = weak.lock(); owner && owner->hwnd != nullptr) {
      PostMessageW(owner->hwnd, WM_PROCESS_ENDED, static_cast<WPARAM>(ending), 0);
    }
  };
  callbacks.page_unresponsive = [weak]() {
    if (const auto owner = weak.lock(); owner && owner->hwnd != nullptr) {
      PostMessageW(owner->hwnd, WM_PAGE_UNRESPONSIVE, 0, 0);
    }
  };
  callbacks.restart_failed = [weak]() {
    if (const auto owner = weak.lock(); owner && owner->hwnd != nullptr) {
      PostMessageW(owner->hwnd, WM_RESTART_FAILED, 0, 0);
    }
  };
  callbacks.leave_allowed = [weak]() {
    if (const auto owner = weak.lock(); owner && owner->hwnd != nullptr) {
      PostMessageW(owner->hwnd, WM_LEAVE_ALLOWED, 0, 0);
    }
  };
  callbacks.probe_answered = [weak](bool answered) {
    if (const auto owner = weak.lock(); owner && owner->hwnd != nullptr) {
      PostMessageW(owner->hwnd, WM_PROBE_ANSWERED, answered ? 1 : 0, 0);
    }
  };

  auto created = state.engine->create_view(hwnd, std::move(view), std::move(callbacks));
  if (!created) {
    DestroyWindow(hwnd);
    return created.failure();
  }
  window->view = std::move(*created);
  lay_out(*window);
  // The first page, on the local origin the engine serves from the asset table. Asked for before
  // the engine is ready, so that a deep link handed over while it starts comes after it and wins.
  std::string first = local_origin();
  first.append(local_request_target(options.first_page));
  (void)window->view->navigate(first);
  ShowWindow(hwnd, SW_SHOWDEFAULT);
  UpdateWindow(hwnd);
  // The window is only made once its view works: a failure is the caller's to report. A window
  // the user closed meanwhile ends the program as any closing does (the loop sees it).
  wait_for_view(*window);
  if (window->hwnd != nullptr) {
    KillTimer(window->hwnd, START_TIMER);
  }
  if (!window->view || window->view->status() != win32::view_status::ready) {
    std::string why = !window->view             ? "the window was closed"
                      : window->start_timed_out ? "the WebView2 runtime did not make the web view "
                                                  "within 30 s"
                                                : window->view->failure();
    if (window->hwnd != nullptr) {
      DestroyWindow(window->hwnd);
    }
    return error{std::move(why)};
  }
  return window;
}

HICON icon_from_rgba(const rgba_image& image) {
  if (image.width == 0 || image.height == 0 ||
      image.pixels.size() != std::size_t{image.width} * image.height * 4) {
    return nullptr;
  }
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof(header);
  header.bV5Width = static_cast<LONG>(image.width);
  header.bV5Height = -static_cast<LONG>(image.height);  // rows top to bottom
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;
  void* bits = nullptr;
  HDC dc = GetDC(nullptr);
  HBITMAP colour = CreateDIBSection(dc, reinterpret_cast<const BITMAPINFO*>(&header),
                                    DIB_RGB_COLORS, &bits, nullptr, 0);
  ReleaseDC(nullptr, dc);
  if (colour == nullptr) {
    return nullptr;
  }
  auto* out = static_cast<std::uint8_t*>(bits);
  for (std::size_t at = 0; at < image.pixels.size(); at += 4) {
    out[at] = image.pixels[at + 2];
    out[at + 1] = image.pixels[at + 1];
    out[at + 2] = image.pixels[at];
    out[at + 3] = image.pixels[at + 3];
  }
  // The mask is all zeros (the colour image's alpha decides); rows of 1-bit pixels are padded to
  // 16 bits.
  const std::size_t mask_row = ((std::size_t{image.width} + 15) / 16) * 2;
  const std::vector<std::uint8_t> mask_bits(mask_row * image.height, 0);
  HBITMAP mask = CreateBitmap(static_cast<int>(image.width), static_cast<int>(image.height), 1, 1,
                              mask_bits.data());
  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmColor = colour;
  info.hbmMask = mask;
  HICON icon = mask == nullptr ? nullptr : CreateIconIndirect(&info);
  DeleteObject(colour);
  if (mask != nullptr) {
    DeleteObject(mask);
  }
  return icon;
}

}  // namespace velk::shell::win32
