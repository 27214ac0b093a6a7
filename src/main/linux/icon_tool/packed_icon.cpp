// The default window icon on Linux: the packed logo decoded and scaled to the size desktops show in
// task switchers. This runs at build time, in velk_icon_pixels, which writes the pixels out as
// constants for the program (no launch decodes a PNG or loads an image library).
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "assets/assets.h"
#include "main/context.h"

namespace velk::app {

namespace {

constexpr int ICON_SIZE = 128;

}  // namespace

std::optional<shell::rgba_image> packed_window_icon() {
  const auto png = assets::lookup("/icon.png");
  if (!png) {
    return std::nullopt;
  }
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (loader == nullptr) {
    return std::nullopt;
  }
  gdk_pixbuf_loader_set_size(loader, ICON_SIZE, ICON_SIZE);
  const bool written = gdk_pixbuf_loader_write(loader, png->data(), png->size(), nullptr) != FALSE;
  const bool closed = gdk_pixbuf_loader_close(loader, nullptr) != FALSE;
  GdkPixbuf* decoded = written && closed ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  std::optional<shell::rgba_image> icon;
  if (decoded != nullptr && gdk_pixbuf_get_colorspace(decoded) == GDK_COLORSPACE_RGB &&
      gdk_pixbuf_get_bits_per_sample(decoded) == 8) {
    // Always four channels, so that the shell gets RGBA rows whatever the PNG's colour type.
    GdkPixbuf* rgba = gdk_pixbuf_add_alpha(decoded, FALSE, 0, 0, 0);
    const auto width = static_cast<std::size_t>(gdk_pixbuf_get_width(rgba));
    const auto height = static_cast<std::size_t>(gdk_pixbuf_get_height(rgba));
    const auto stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(rgba));
    const std::uint8_t* pixels = gdk_pixbuf_read_pixels(rgba);
    icon.emplace();
    icon->width = static_cast<std::uint32_t>(width);
    icon->height = static_cast<std::uint32_t>(height);
    icon->pixels.resize(width * height * 4);
    for (std::size_t row = 0; row < height; ++row) {
      std::memcpy(icon->pixels.data() + row * width * 4, pixels + row * stride, width * 4);
    }
    g_object_unref(rgba);
  }
  g_object_unref(loader);
  return icon;
}

}  // namespace velk::app
