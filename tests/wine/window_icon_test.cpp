// The default window icon, read from this test program's resources, which are the program's own:
// the size asked for, the fallback size and real pixels; and the icon the shell makes from pixels.
#include "platform/window_icon.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

#include "shell/win32/state.h"

namespace velk::platform {
namespace {

std::uint8_t alpha_at(const velk::rgba_image& image, std::uint32_t x, std::uint32_t y) {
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

// The window's icon from RGBA pixels: its mask is all zeros, whatever memory held before, at a
// width whose mask rows need padding.
TEST(window_icon, icon_from_pixels_has_a_zeroed_mask) {
  for (int round = 0; round < 20; ++round) {
    velk::rgba_image image;
    image.width = 5;
    image.height = 3;
    image.pixels.assign(5 * 3 * 4, 0x80);
    HICON icon = shell::win32::icon_from_rgba(image);
    ASSERT_NE(icon, nullptr);
    ICONINFO info{};
    ASSERT_NE(GetIconInfo(icon, &info), FALSE);
    BITMAP mask{};
    ASSERT_NE(GetObjectW(info.hbmMask, sizeof(mask), &mask), 0);
    std::vector<std::uint8_t> bits(
        static_cast<std::size_t>(mask.bmWidthBytes) * static_cast<std::size_t>(mask.bmHeight), 1);
    ASSERT_EQ(GetBitmapBits(info.hbmMask, static_cast<LONG>(bits.size()), bits.data()),
              static_cast<LONG>(bits.size()));
    for (std::size_t at = 0; at < bits.size(); ++at) {
      EXPECT_EQ(bits[at], 0) << "byte " << at;
    }
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyIcon(icon);
  }
}

}  // namespace
}  // namespace velk::platform
