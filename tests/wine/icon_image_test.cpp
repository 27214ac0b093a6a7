/*
 * Checks the conversion of icon bitmaps from BGRA to RGBA and where the alpha comes from. If a
 * colour pixel has a non-zero alpha, the colour image's own alpha is used and the mask is ignored;
 * if all are zero, the mask decides each pixel. Sizes that do not match the buffers must give no
 * image. Small images written out by hand cover the rules, and a larger generated one covers the
 * indexing.
 */
#include "platform/icon_image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace velk::platform {
namespace {

using bytes = std::vector<std::uint8_t>;

// 2 x 2 images, BGRA rows top to bottom.
const bytes COLOUR_WITH_ALPHA = {
    0x01, 0x02, 0x03, 0x80, 0x11, 0x12, 0x13, 0x00,  // row 0
    0x21, 0x22, 0x23, 0xFF, 0x31, 0x32, 0x33, 0x01,  // row 1
};
// The same colours with every alpha byte zero, which is what makes the conversion turn to the
// mask.
const bytes COLOUR_WITHOUT_ALPHA = {
    0x01, 0x02, 0x03, 0x00, 0x11, 0x12, 0x13, 0x00, 0x21, 0x22, 0x23, 0x00, 0x31, 0x32, 0x33, 0x00,
};
// Black (opaque) at top left and bottom right, white (transparent) elsewhere.
const bytes MASK = {
    0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00,
};

// The first call passes an empty mask, so the mask's size must not be checked when it is not
// needed. Used by mistake, MASK would give the alphas FF, 00, 00, FF in place of 80, 00, FF, 01.
TEST(icon_image, own_alpha_is_kept_and_the_mask_is_not_read) {
  const auto image = icon_to_rgba(COLOUR_WITH_ALPHA, {}, 2, 2);
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(image->width, 2U);
  EXPECT_EQ(image->height, 2U);
  EXPECT_EQ(image->pixels, (bytes{0x03, 0x02, 0x01, 0x80, 0x13, 0x12, 0x11, 0x00,  //
                                  0x23, 0x22, 0x21, 0xFF, 0x33, 0x32, 0x31, 0x01}));
  // A mask that would say otherwise changes nothing.
  EXPECT_EQ(icon_to_rgba(COLOUR_WITH_ALPHA, MASK, 2, 2)->pixels, image->pixels);
}

TEST(icon_image, all_zero_alpha_takes_the_alpha_from_the_mask) {
  const auto image = icon_to_rgba(COLOUR_WITHOUT_ALPHA, MASK, 2, 2);
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(image->pixels, (bytes{0x03, 0x02, 0x01, 0xFF, 0x13, 0x12, 0x11, 0x00,  //
                                  0x23, 0x22, 0x21, 0x00, 0x33, 0x32, 0x31, 0xFF}));
}

TEST(icon_image, a_mask_pixel_is_black_only_when_all_three_colours_are_zero) {
  // Four zero bytes are one pixel with zero alpha, so the result's alpha can only come from the
  // mask. The mask's own fourth byte has no say: 00 00 00 FF still counts as black.
  const bytes colour(4, 0);
  const struct {
    bytes mask;
    std::uint8_t alpha;
  } rows[] = {
      {{0x00, 0x00, 0x00, 0x00}, 0xFF}, {{0x00, 0x00, 0x00, 0xFF}, 0xFF},
      {{0x01, 0x00, 0x00, 0x00}, 0x00}, {{0x00, 0x00, 0x01, 0x00}, 0x00},
      {{0xFF, 0xFF, 0xFF, 0x00}, 0x00},
  };
  for (const auto& row : rows) {
    const auto image = icon_to_rgba(colour, row.mask, 1, 1);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->pixels[3], row.alpha);
  }
}

// A 2 x 2 image needs 16 bytes, so 12 and 20 are one pixel off either way; their FF bytes give a
// non-zero alpha, which rules out a missing mask as the cause. The side of 70000 makes a pixel
// count of 4,900,000,000, more than 32 bits hold.
TEST(icon_image, sizes_that_do_not_fit_give_nothing) {
  const struct {
    const char* name;
    bytes colour;
    bytes mask;
    std::uint32_t width;
    std::uint32_t height;
  } rows[] = {
      {"zero width", {}, {}, 0, 2},
      {"zero height", {}, {}, 2, 0},
      {"colour too short", bytes(12, 0xFF), {}, 2, 2},
      {"colour too long", bytes(20, 0xFF), {}, 2, 2},
      {"mask needed but missing", COLOUR_WITHOUT_ALPHA, {}, 2, 2},
      {"mask needed but short", COLOUR_WITHOUT_ALPHA, bytes(12, 0), 2, 2},
      {"absurd size", {}, {}, 70000, 70000},
  };
  for (const auto& row : rows) {
    EXPECT_FALSE(icon_to_rgba(row.colour, row.mask, row.width, row.height).has_value()) << row.name;
  }
}

TEST(icon_image, a_32_pixel_icon_converts_every_pixel) {
  bytes colour(std::size_t{32} * 32 * 4);
  for (std::size_t k = 0; k < colour.size(); ++k) {
    // 251 shares no factor with the pixel size of 4, so a pixel's bytes repeat only 251 pixels
    // later and a pixel taken from a neighbour or the next row is noticed. The non-zero alphas
    // make the empty mask acceptable.
    colour[k] = static_cast<std::uint8_t>(k % 251);
  }
  const auto image = icon_to_rgba(colour, {}, 32, 32);
  ASSERT_TRUE(image.has_value());
  ASSERT_EQ(image->pixels.size(), colour.size());
  for (std::size_t at = 0; at < colour.size(); at += 4) {
    EXPECT_EQ(image->pixels[at], colour[at + 2]);
    EXPECT_EQ(image->pixels[at + 2], colour[at]);
    EXPECT_EQ(image->pixels[at + 3], colour[at + 3]);
  }
}

}  // namespace
}  // namespace velk::platform
