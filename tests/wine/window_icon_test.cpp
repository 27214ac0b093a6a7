// The default window icon, read from this test program's resources, which are the program's own:
// the size asked for, the fallback size and real pixels.
#include "platform/window_icon.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace velk::platform {
namespace {

std::uint8_t alpha_at(const shell::rgba_image& image, std::uint32_t x, std::uint32_t y) {
  return image.pixels.at((std::size_t{y} * image.width + x) * 4 + 3);
}

TEST(window_icon, sizes_asked_for_and_the_fallback) {
  const struct {
    int width;
    int height;
    std::uint32_t expected;
  } rows[] = {
      {GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON),
       static_cast<std::uint32_t>(GetSystemMetrics(SM_CXICON))},
      {48, 48, 48},
      {256, 256, 256},
      {0, 0, 32},  // no system metric
      {-1, -1, 32},
  };
  for (const auto& row : rows) {
    const auto icon = window_icon_at(row.width, row.height);
    ASSERT_TRUE(icon) << row.width;
    EXPECT_EQ(icon->width, row.expected) << row.width;
    EXPECT_EQ(icon->height, row.expected) << row.width;
    EXPECT_EQ(icon->pixels.size(), std::size_t{icon->width} * icon->height * 4);
    // The artwork: a transparent corner, an opaque middle.
    EXPECT_EQ(alpha_at(*icon, 0, 0), 0) << row.width;
    EXPECT_EQ(alpha_at(*icon, icon->width / 2, icon->height / 2), 0xFF) << row.width;
  }
  const auto system = default_window_icon();
  ASSERT_TRUE(system);
  EXPECT_EQ(system->width, static_cast<std::uint32_t>(GetSystemMetrics(SM_CXICON)));
}

}  // namespace
}  // namespace velk::platform
