// Built-in facility: the connection to the display. Without one there is no window to show, so
// building fails with a reason instead of GTK ending the process on its own.
#include <gtk/gtk.h>

#include <string>

#include "shell/gtk/state.h"

namespace velk::shell::gtk {

result<void> init_display() {
  // GTK reads no option from an empty argument list; the program's own arguments never reach it.
  if (gtk_init_check(nullptr, nullptr) == FALSE) {
    const char* name = gdk_get_display_arg_name();
    return error{std::string("cannot open display") +
                 (name != nullptr && *name != '\0' ? std::string(" \"") + name + "\"" : "")};
  }
  return {};
}

}  // namespace velk::shell::gtk
