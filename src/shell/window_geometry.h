// Window sizes in device pixels: logical sizes scaled to a display's DPI, and a window made to fit
// the part of its monitor that windows may cover (the work area, without the taskbar).
#pragma once

#include <optional>

#include "shell/shell.h"

namespace velk::shell {

// The DPI at which one logical pixel is one device pixel (100 % display scale).
inline constexpr unsigned BASE_DPI = 96;

struct pixel_size {
  int width = 0;
  int height = 0;

  friend bool operator==(const pixel_size&, const pixel_size&) = default;
};

struct pixel_rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  [[nodiscard]] int width() const { return right - left; }
  [[nodiscard]] int height() const { return bottom - top; }
  friend bool operator==(const pixel_rect&, const pixel_rect&) = default;
};

// `size` at `dpi`, rounded to the nearest device pixel (halves away from zero), as the system's own
// scaling rounds.
[[nodiscard]] pixel_size scale_to_dpi(logical_size size, unsigned dpi);

// The smallest outer size a window may have on a monitor with the work area `work`: `minimum`,
// but never more than the work area, so that a window at its smallest still fits it whole.
[[nodiscard]] pixel_size least_size(pixel_size minimum, const pixel_rect& work);

// Where a window whose outer size is `outer` goes on a monitor with the work area `work`: nothing
// when it fits, so that it keeps the size asked for and the system's placement; otherwise the
// largest size the work area holds, never below `minimum` (as least_size caps it), centred on the
// work area.
[[nodiscard]] std::optional<pixel_rect> fit_to_work_area(pixel_size outer, pixel_size minimum,
                                                         const pixel_rect& work);

// `window` moved, keeping its size, so that its top-left corner (and so its title bar) lies in the
// work area, and as much of the rest as fits.
[[nodiscard]] pixel_rect keep_in_work_area(const pixel_rect& window, const pixel_rect& work);

}  // namespace velk::shell
