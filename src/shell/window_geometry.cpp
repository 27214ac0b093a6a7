/*
 * Pure integer arithmetic on sizes and rectangles: fitting yields a new rectangle only for a
 * window too large for the work area, and keeping one inside it changes the position alone.
 */
#include "shell/window_geometry.h"

#include <algorithm>
#include <cstdint>

namespace velk::shell {

namespace {

int scale(int logical, unsigned dpi) {
  // The product is 64-bit so that a large size cannot overflow. Division truncates towards zero,
  // so half is added with the product's sign: 2 at 120 DPI gives (240 + 48) / 96 = 3, and -2 gives
  // -3.
  const std::int64_t product = std::int64_t{logical} * dpi;
  const std::int64_t half = BASE_DPI / 2;
  return static_cast<int>(product >= 0 ? (product + half) / BASE_DPI : (product - half) / BASE_DPI);
}

}  // namespace

pixel_size scale_to_dpi(logical_size size, unsigned dpi) {
  return {scale(size.width, dpi), scale(size.height, dpi)};
}

pixel_size least_size(pixel_size minimum, const pixel_rect& work) {
  return {std::min(minimum.width, work.width()), std::min(minimum.height, work.height())};
}

std::optional<pixel_rect> fit_to_work_area(pixel_size outer, pixel_size minimum,
                                           const pixel_rect& work) {
  // One side too large is enough to centre the window on both axes.
  if (outer.width <= work.width() && outer.height <= work.height()) {
    return std::nullopt;
  }
  const pixel_size least = least_size(minimum, work);
  // The minimum is already capped to the work area, so applying it last cannot push the width past
  // it.
  const int width = std::max(std::min(outer.width, work.width()), least.width);
  const int height = std::max(std::min(outer.height, work.height()), least.height);
  const int left = work.left + (work.width() - width) / 2;
  const int top = work.top + (work.height() - height) / 2;
  return pixel_rect{left, top, left + width, top + height};
}

pixel_rect keep_in_work_area(const pixel_rect& window, const pixel_rect& work) {
  // The left and top edges last: a window larger than the work area keeps its corner in it.
  const int left = std::max(std::min(window.left, work.right - window.width()), work.left);
  // With a work area from 0 to 728, a window 200 high at 600 moves up to 528.
  const int top = std::max(std::min(window.top, work.bottom - window.height()), work.top);
  return pixel_rect{left, top, left + window.width(), top + window.height()};
}

}  // namespace velk::shell
