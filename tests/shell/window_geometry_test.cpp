/*
 * Checks the arithmetic that sizes and places a window, with plain numbers and no real window or
 * monitor. Logical sizes are scaled to device pixels, a window too large for the work area is
 * shrunk and centred, and one that fits but sticks out is moved. The rectangles hold left, top,
 * right and bottom edges, not a width and height, so a size is the difference of two edges.
 */
#include "shell/window_geometry.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using velk::shell::fit_to_work_area;
using velk::shell::keep_in_work_area;
using velk::shell::logical_size;
using velk::shell::pixel_rect;
using velk::shell::pixel_size;
using velk::shell::scale_to_dpi;

TEST(window_geometry, logical_sizes_scale_with_the_dpi) {
  const struct {
    logical_size logical;
    unsigned dpi;
    pixel_size device;
  } rows[] = {
      {{1100, 820}, 96, {1100, 820}},    // 100 %
      {{1100, 820}, 120, {1375, 1025}},  // 125 %
      {{1100, 820}, 144, {1650, 1230}},  // 150 %
      {{380, 600}, 144, {570, 900}},
      {{1100, 820}, 192, {2200, 1640}},  // 200 %
      {{380, 600}, 168, {665, 1050}},    // 175 %
      {{1, 1}, 144, {2, 2}},             // a half rounds up, as the system rounds
      {{0, 0}, 144, {0, 0}},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(scale_to_dpi(r.logical, r.dpi), r.device) << r.logical.width << " at " << r.dpi;
  }
}

// No value means that the window fits and needs no new place; a size equal to the work area still
// fits. Otherwise each side is cut to the work area and the rest is halved: in 1366x728 the width
// stays 1116, so left is (1366 - 1116) / 2 = 125 and right 1241. An odd rest is rounded down:
// (1000 - 859) / 2 gives a top of 70. The work area's own corner is added, hence -1366 + 125 =
// -1241 on the left monitor.
TEST(window_geometry, a_window_larger_than_the_work_area_is_fitted_and_centred) {
  const pixel_size minimum{396, 639};
  const struct {
    const char* name;
    pixel_size outer;
    pixel_rect work;
    std::optional<pixel_rect> placed;
  } rows[] = {
      {"fits", {1116, 859}, {0, 0, 1920, 1040}, std::nullopt},
      {"exactly the work area", {1920, 1040}, {0, 0, 1920, 1040}, std::nullopt},
      {"1366x768 with a taskbar", {1116, 859}, {0, 0, 1366, 728}, pixel_rect{125, 0, 1241, 728}},
      {"too tall only", {1116, 859}, {0, 0, 1536, 824}, pixel_rect{210, 0, 1326, 824}},
      {"too wide only", {1116, 859}, {0, 0, 1024, 1000}, pixel_rect{0, 70, 1024, 929}},
      {"a monitor left of the main one",
       {1116, 859},
       {-1366, 0, 0, 728},
       pixel_rect{-1241, 0, -125, 728}},
      {"a taskbar at the top", {1116, 859}, {0, 40, 1366, 768}, pixel_rect{125, 40, 1241, 768}},
      // A minimum taller than the work area (1366x768 at 125 %, 1920x1080 at 175 %) is capped to
      // it: the title bar stays on the screen.
      {"the minimum capped to the work area",
       {1116, 859},
       {0, 0, 300, 500},
       pixel_rect{0, 0, 300, 500}},
      {"1366x768 at 125 % with a taskbar",
       {1391, 1064},
       {0, 0, 1366, 728},
       pixel_rect{0, 0, 1366, 728}},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(fit_to_work_area(r.outer, minimum, r.work), r.placed) << r.name;
  }
}

// The system's own position for a window that fits: its corner, and so its title bar, is moved into
// the work area; the size stays.
TEST(window_geometry, a_window_is_kept_in_the_work_area) {
  const pixel_rect work{0, 0, 1366, 728};
  const struct {
    const char* name;
    pixel_rect window;
    pixel_rect kept;
  } rows[] = {
      {"inside", {100, 50, 900, 650}, {100, 50, 900, 650}},
      {"above", {100, -27, 900, 573}, {100, 0, 900, 600}},
      {"below the taskbar's edge", {100, 200, 900, 800}, {100, 128, 900, 728}},
      {"right of it", {800, 50, 1600, 650}, {566, 50, 1366, 650}},
      {"left of it", {-40, 50, 760, 650}, {0, 50, 800, 650}},
      {"larger than it", {-10, -10, 1400, 800}, {0, 0, 1410, 810}},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(keep_in_work_area(r.window, work), r.kept) << r.name;
  }
}

}  // namespace
