/*
 * Turns the packed PNG logo into tightly packed RGBA rows. The PNG bytes go through a gdk-pixbuf
 * loader, which scales the image as it decodes, then through a copy with an alpha channel, and
 * last row by row into the returned image. A failed lookup, decode or copy gives no image.
 */
#include "platform/linux/icon_tool/decode_icon.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "assets/assets.h"

namespace velk::platform {

namespace {

constexpr int ICON_SIZE = 128;

}  // namespace

std::optional<velk::rgba_image> decode_packed_icon() {
  const auto png = assets::lookup("/icon.png");
  if (!png) {
    return std::nullopt;
  }
  g_autoptr(GdkPixbufLoader) loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (loader == nullptr) {
    return std::nullopt;
  }
  // Must come before the write: the loader settles its size once it has read the image header.
  gdk_pixbuf_loader_set_size(loader, ICON_SIZE, ICON_SIZE);
  const bool written = gdk_pixbuf_loader_write(loader, png->data(), png->size(), nullptr) != FALSE;
  // Closed even after a failed write, since a loader has to be closed before its last reference
  // goes.
  const bool closed = gdk_pixbuf_loader_close(loader, nullptr) != FALSE;
  // The loader owns this pixbuf, so it is not released here.
  GdkPixbuf* decoded = written && closed ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  if (decoded == nullptr || gdk_pixbuf_get_colorspace(decoded) != GDK_COLORSPACE_RGB ||
      gdk_pixbuf_get_bits_per_sample(decoded) != 8) {
    return std::nullopt;
  }
  // Always four channels, so that the shell gets RGBA rows whatever the PNG's colour type. The copy
  // fails when memory runs out.
  g_autoptr(GdkPixbuf) rgba = gdk_pixbuf_add_alpha(decoded, FALSE, 0, 0, 0);
  if (rgba == nullptr) {
    return std::nullopt;
  }
  const auto width = static_cast<std::size_t>(gdk_pixbuf_get_width(rgba));
  const auto height = static_cast<std::size_t>(gdk_pixbuf_get_height(rgba));
  const auto stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(rgba));
  const std::uint8_t* pixels = gdk_pixbuf_read_pixels(rgba);
  velk::rgba_image icon;
  icon.width = static_cast<std::uint32_t>(width);
  icon.height = static_cast<std::uint32_t>(height);
  icon.pixels.resize(width * height * 4);
  // Source rows may end in padding, so they are stride bytes apart, while the target's are width *
  // 4, or 512 for a width of 128.
  for (std::size_t row = 0; row < height; ++row) {
    std::memcpy(icon.pixels.data() + row * width * 4, pixels + row * stride, width * 4);
  }
  return icon;
}

}  // namespace velk::platform
