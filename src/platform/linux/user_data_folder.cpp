// The XDG data home as GLib reads it (XDG_DATA_HOME, else ~/.local/share), the folder the web
// engine's own defaults use. A file of its own: only the shell module links it (the seam check).
#include "platform/user_data_folder.h"

#include <glib.h>

#include <string>
#include <string_view>

namespace velk::platform {

native_path user_data_folder(std::string_view identifier) {
  const std::string name(identifier);
  gchar* path = g_build_filename(g_get_user_data_dir(), name.c_str(), nullptr);
  native_path folder(path);
  g_free(path);
  return folder;
}

}  // namespace velk::platform
