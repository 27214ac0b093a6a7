#include "shell/window_geometry.h"

#include <algorithm>
#include <cstdint>

namespace velk::shell {

namespace {

int scale(int logical, unsigned dpi) {
  const std::int64_t product = std::int64_t{logical} * dpi;
  const std::int64_t half = BASE_DPI / 2;
  return static_cast<int>(product >= 0 ? (product + half) / BASE_DPI : (product - half) / BASE_DPI);
}

}  // namespace

pixel_size scale_to_dpi(logical_size size, unsigned dpi) {
  return {scale(size.width, dpi), scale(size.height, dpi)};
}

std::optional<pixel_rect> fit_to_work_area(pixel_size outer, pixel_size minimum,
                                           const pixel_rect& work) {
  if (outer.width <= work.width() && outer.height <= work.height()) {
    return std::nullopt;
  }
  const int width = std::max(std::min(outer.width, work.width()), minimum.width);
  const int height = std::max(std::min(outer.height, work.height()), minimum.height);
  const int left = work.left + (work.width() - width) / 2;
  const int top = work.top + (work.height() - height) / 2;
  return pixel_rect{left, top, left + width, top + height};
}

}  // namespace velk::shell
