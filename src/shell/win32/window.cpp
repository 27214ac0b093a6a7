// Native windows: the window class, creation at the DPI of the window's display, the size limits,
// and the web view that fills the client area.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/windows/win32_text.h"
#include "shell/local_origin.h"
#include "shell/win32/state.h"

namespace velk::shell::win32 {
namespace {

constexpr wchar_t WINDOW_CLASS[] = L"com.velkarithe.app.window";
constexpr DWORD STYLE = WS_OVERLAPPEDWINDOW;
constexpr DWORD EX_STYLE = 0;
constexpr int BASE_DPI = 96;

// Per-monitor DPI functions exist from Windows 10 1607 on; older systems get the desktop's DPI.
using get_dpi_for_window_fn = UINT(WINAPI*)(HWND);
using adjust_for_dpi_fn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);

FARPROC user32_function(const char* name) {
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  return user32 == nullptr ? nullptr : GetProcAddress(user32, name);
}

UINT window_dpi(HWND hwnd) {
  static const auto get_dpi =
      function_cast<get_dpi_for_window_fn>(user32_function("GetDpiForWindow"));
  if (get_dpi != nullptr) {
    if (const UINT dpi = get_dpi(hwnd); dpi != 0) {
      return dpi;
    }
  }
  HDC dc = GetDC(hwnd);
  const int dpi = dc == nullptr ? BASE_DPI : GetDeviceCaps(dc, LOGPIXELSX);
  if (dc != nullptr) {
    ReleaseDC(hwnd, dc);
  }
  return dpi > 0 ? static_cast<UINT>(dpi) : BASE_DPI;
}

// The outer size of a window whose client area is `inner` logical pixels, at `dpi`.
SIZE outer_size(logical_size inner, UINT dpi) {
  RECT rect{0, 0, MulDiv(inner.width, static_cast<int>(dpi), BASE_DPI),
            MulDiv(inner.height, static_cast<int>(dpi), BASE_DPI)};
  static const auto adjust =
      function_cast<adjust_for_dpi_fn>(user32_function("AdjustWindowRectExForDpi"));
  if (adjust == nullptr || adjust(&rect, STYLE, FALSE, EX_STYLE, dpi) == FALSE) {
    AdjustWindowRectEx(&rect, STYLE, FALSE, EX_STYLE);
  }
  return {rect.right - rect.left, rect.bottom - rect.top};
}

detail::window_state* state_of(HWND hwnd) {
  return reinterpret_cast<detail::window_state*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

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
  } else {
    const auto [style, placement] = *std::exchange(window.before_fullscreen, std::nullopt);
    SetWindowLongPtrW(hwnd, GWL_STYLE, style);
    SetWindowPlacement(hwnd, &placement);
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
  }
}

// Runs the window's messages until the engine has made the view or failed. A quit asked for
// meanwhile is passed on to the event loop.
void wait_for_view(const detail::window_state& window) {
  MSG message{};
  while (window.view && window.view->status() == win32::view_status::starting) {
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

void fit_view(detail::window_state& window) {
  RECT client{};
  if (window.view && GetClientRect(window.hwnd, &client) != FALSE) {
    window.view->set_bounds(client);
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
        const SIZE min = outer_size(*window->min_inner_size, dpi);
        limits->ptMinTrackSize = {min.cx, min.cy};
      }
      if (window->max_inner_size) {
        const SIZE max = outer_size(*window->max_inner_size, dpi);
        limits->ptMaxTrackSize = {max.cx, max.cy};
      }
      return 0;
    }
    case WM_DPICHANGED: {
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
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
    case WM_SIZE:
      fit_view(*window);
      return 0;
    case WM_DESTROY: {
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

  // The initial inner size in logical pixels, at the DPI of the display the window is on.
  const SIZE outer = outer_size(options.inner_size, window_dpi(hwnd));
  SetWindowPos(hwnd, nullptr, 0, 0, outer.cx, outer.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

  view_options view;
  view.user_agent = std::move(options.user_agent);
  view.background = options.webview_background;
  view.data_folder = data_folder(state.context.identifier);
  view.opener_page_script = state.opener_page_script;
  view.main_frame_scripts = std::move(options.main_frame_scripts);

  view_callbacks callbacks;
  std::weak_ptr<detail::window_state> weak = window;
  callbacks.navigation_starting = [weak](std::string_view address) {
    const auto owner = weak.lock();
    if (!owner || !owner->on_navigation) {
      return navigation_decision::allow;
    }
    // An address our parser rejects is one the filter could not judge: it does not go ahead.
    const auto parsed = url::parse(address);
    if (!parsed) {
      return navigation_decision::cancel;
    }
    // The window's own addresses go ahead without asking.
    if (in_scope(owner->scope, *parsed)) {
      return navigation_decision::allow;
    }
    const navigation_verdict verdict = owner->on_navigation(*parsed);
    if (verdict.open) {
      if (auto running = owner->app.lock()) {
        app{std::move(running)}.open_url(*verdict.open);
      }
    }
    return verdict.decision;
  };
  callbacks.serve_local = [](std::string_view target) { return assets::serve(target); };
  callbacks.open_in_browser = [weak_app = state.weak_from_this()](std::string_view address) {
    if (auto running = weak_app.lock(); running && running->url_opener) {
      app{std::move(running)}.open_url(address);  // through the opener's flood guard
    }
  };
  callbacks.fullscreen_changed = [weak](bool fullscreen) {
    if (const auto owner = weak.lock()) {
      set_fullscreen(*owner, fullscreen);
    }
  };

  auto created = state.engine->create_view(hwnd, std::move(view), std::move(callbacks));
  if (!created) {
    DestroyWindow(hwnd);
    return created.failure();
  }
  window->view = std::move(*created);
  fit_view(*window);
  ShowWindow(hwnd, SW_SHOWDEFAULT);
  UpdateWindow(hwnd);
  // The window is only made once its view works: a failure is the caller's to report.
  wait_for_view(*window);
  if (!window->view || window->view->status() != win32::view_status::ready) {
    std::string why = window->view ? window->view->failure() : "the window was closed";
    if (window->hwnd != nullptr) {
      DestroyWindow(window->hwnd);
    }
    return error{std::move(why)};
  }
  // The first page, on the local origin the engine serves from the asset table.
  std::string first = "http://";
  first.append(LOCAL_HOST);
  first.append(local_request_target(options.first_page));
  (void)window->view->navigate(first);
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
