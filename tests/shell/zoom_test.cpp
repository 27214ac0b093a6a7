#include "shell/zoom.h"

#include <gtest/gtest.h>

namespace {

struct row {
  double current;
  double in;
  double out;
};

TEST(zoom, steps) {
  const row rows[] = {
      {1.0, 1.1, 0.9},        {0.9, 1.0, 0.8},
      {1.1, 1.25, 1.0},       {0.25, 1.0 / 3.0, 0.25},  // the smallest step stays
      {5.0, 5.0, 4.0},                                  // the largest step stays
      {1.0 / 3.0, 0.5, 0.25}, {0.6667, 0.75, 0.5},      // 2/3 after a round trip through float
      {1.05, 1.1, 1.0},                                 // between two steps
      {0.1, 0.25, 0.25},                                // below the range
      {7.0, 5.0, 5.0},                                  // above the range
  };
  for (const auto& r : rows) {
    EXPECT_DOUBLE_EQ(velk::shell::zoom_in(r.current), r.in) << r.current;
    EXPECT_DOUBLE_EQ(velk::shell::zoom_out(r.current), r.out) << r.current;
  }
}

TEST(zoom, every_step_reached_from_the_default) {
  double level = velk::shell::DEFAULT_ZOOM;
  while (level > velk::shell::ZOOM_STEPS.front()) {
    level = velk::shell::zoom_out(level);
  }
  for (const double step : velk::shell::ZOOM_STEPS) {
    EXPECT_DOUBLE_EQ(level, step);
    level = velk::shell::zoom_in(level);
  }
}

}  // namespace
