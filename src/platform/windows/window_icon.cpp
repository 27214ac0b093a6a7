#include "platform/window_icon.h"

#include <windows.h>

#include <cstdint>
#include <vector>

#include "platform/icon_image.h"

namespace velk::platform {
namespace {

constexpr WORD APP_ICON_ID = 32512;

// Releases what GetIconInfo and LoadImageW hand out, on every path.
struct icon_handles {
  HICON icon = nullptr;
  ICONINFO info{};
  HDC dc = nullptr;

  icon_handles() = default;
  icon_handles(const icon_handles&) = delete;
  icon_handles& operator=(const icon_handles&) = delete;
  ~icon_handles() {
    if (dc != nullptr) {
      ReleaseDC(nullptr, dc);
    }
    if (info.hbmColor != nullptr) {
      DeleteObject(info.hbmColor);
    }
    if (info.hbmMask != nullptr) {
      DeleteObject(info.hbmMask);
    }
    if (icon != nullptr) {
      DestroyIcon(icon);
    }
  }
};

// The bitmap's pixels as 32-bit BGRA, rows top to bottom (a negative height asks for top-down
// rows).
bool read_bgra(HDC dc, HBITMAP bitmap, LONG width, LONG height, std::vector<std::uint8_t>& out) {
  BITMAPINFO format{};
  format.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  format.bmiHeader.biWidth = width;
  format.bmiHeader.biHeight = -height;
  format.bmiHeader.biPlanes = 1;
  format.bmiHeader.biBitCount = 32;
  format.bmiHeader.biCompression = BI_RGB;
  out.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
  const int rows =
      GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), out.data(), &format, DIB_RGB_COLORS);
  return rows == height;
}

}  // namespace

std::optional<velk::rgba_image> default_window_icon() {
  return window_icon_at(GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON));
}

std::optional<velk::rgba_image> window_icon_at(int width, int height) {
  if (width < 1) {
    width = 32;
  }
  if (height < 1) {
    height = 32;
  }
  icon_handles handles;
  handles.icon =
      static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(APP_ICON_ID),
                                    IMAGE_ICON, width, height, LR_DEFAULTCOLOR));
  if (handles.icon == nullptr || GetIconInfo(handles.icon, &handles.info) == FALSE) {
    return std::nullopt;
  }
  // A monochrome icon has no colour image ("monochrome icons are not supported").
  if (handles.info.hbmColor == nullptr) {
    return std::nullopt;
  }
  BITMAP colour{};
  if (GetObjectW(handles.info.hbmColor, sizeof(colour), &colour) == 0 || colour.bmWidth < 1 ||
      colour.bmHeight < 1) {
    return std::nullopt;
  }
  handles.dc = GetDC(nullptr);
  if (handles.dc == nullptr) {
    return std::nullopt;
  }
  std::vector<std::uint8_t> colour_bgra;
  std::vector<std::uint8_t> mask_bgra;
  if (!read_bgra(handles.dc, handles.info.hbmColor, colour.bmWidth, colour.bmHeight, colour_bgra)) {
    return std::nullopt;
  }
  // The mask is read only when the colour image carries no alpha at all; a failed read leaves it
  // empty and the conversion then gives nothing.
  bool any_alpha = false;
  for (std::size_t at = 3; at < colour_bgra.size(); at += 4) {
    any_alpha = any_alpha || colour_bgra[at] != 0;
  }
  if (!any_alpha && handles.info.hbmMask != nullptr &&
      !read_bgra(handles.dc, handles.info.hbmMask, colour.bmWidth, colour.bmHeight, mask_bgra)) {
    mask_bgra.clear();
  }
  return icon_to_rgba(colour_bgra, mask_bgra, static_cast<std::uint32_t>(colour.bmWidth),
                      static_cast<std::uint32_t>(colour.bmHeight));
}

}  // namespace velk::platform
