// Building the Linux shell, first part: everything up to and including the single-instance
// facility runs here, on GLib and GIO alone, so that a later launch ends before the toolkit or the
// web engine is loaded. The running instance then loads the shell module, which builds the rest.
#include <gio/gio.h>
#include <glib.h>

#include <memory>
#include <string>
#include <utility>
#include <variant>

#include "shell/facilities.h"
#include "shell/gtk/built_state.h"
#include "shell/gtk/gobject_ptr.h"
#include "shell/gtk/launcher/launch.h"
#include "shell/shell.h"

namespace velk::shell {

// ---- built_app: its state is the module's ----

built_app::built_app(std::unique_ptr<detail::built_state> state) : state_(std::move(state)) {}
built_app::built_app(built_app&&) noexcept = default;
built_app& built_app::operator=(built_app&&) noexcept = default;

built_app::~built_app() {
  if (state_) {
    gtk::launcher::loaded_module().end(*this);
  }
}

int built_app::run() && {
  return gtk::launcher::loaded_module().run(*this);
}

// ---- builder ----

result<built_app> builder::build(shell::context context) {
  // The window's class (WM_CLASS) is the identifier, as the desktop entries' StartupWMClass says,
  // so desktops match the window to its menu entry whatever the executable is called.
  g_set_prgname(context.identifier.c_str());
  const std::string& id = context.identifier;
  if (g_application_id_is_valid(id.c_str()) == FALSE) {
    return error{"the identifier \"" + id + "\" is not a valid application id"};
  }
  // One instance at a time is the single-instance facility's business, not GIO's default.
  auto application = gtk::gobject_ptr<GApplication>::adopt(
      g_application_new(id.c_str(), G_APPLICATION_NON_UNIQUE));
  if (!application) {
    return error{"cannot create the application object"};
  }
  // In a later launch the single-instance facility ends the process here. Its handler, and every
  // other facility, is the module's to set up, in the order they were added.
  for (const auto& added : state_->facilities) {
    if (std::holds_alternative<single_instance_facility>(added)) {
      if (auto registered = gtk::launcher::init_single_instance(application.get()); !registered) {
        return error{registered.error_message()};
      }
    }
  }

  auto module = gtk::launcher::load_module();
  if (!module) {
    return error{module.error_message()};
  }
  return (*module)->build(*state_, std::move(context), application.get());
}

}  // namespace velk::shell
