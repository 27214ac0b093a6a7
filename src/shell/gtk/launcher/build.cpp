// Building the Linux shell, first part: everything up to and including the single-instance
// facility runs here, on GLib and GIO alone, so that a later launch ends before the toolkit or the
// web engine is loaded. The running instance then loads the shell module, which builds the rest,
// and the built application runs the module's loop. Like the rest of the builder and built_app
// (shell/builder.cpp), this is the executable's alone: the module works on their state through its
// table (module.h).
#include <gio/gio.h>
#include <glib.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "shell/backend.h"
#include "shell/facilities.h"
#include "shell/gtk/gobject_ptr.h"
#include "shell/gtk/launcher/args.h"
#include "shell/gtk/launcher/launch.h"
#include "shell/shell.h"

namespace velk::shell {

namespace {

// Without a DRM render node (no GPU) the web engine would paint with GL on a software rasterizer,
// which costs more memory and CPU than its own CPU painter. Its processes inherit the variable; a
// value the user set is left as it is. Set here, before the application registers on the bus and
// starts GLib's threads: setenv is not thread-safe.
constexpr const char* CPU_PAINTING_VARIABLE = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";

bool has_render_node() {
  GDir* dir = g_dir_open("/dev/dri", 0, nullptr);
  if (dir == nullptr) {
    return false;
  }
  bool found = false;
  while (const char* name = g_dir_read_name(dir)) {
    if (std::string_view(name).starts_with("renderD")) {
      found = true;
      break;
    }
  }
  g_dir_close(dir);
  return found;
}

// Returns the variables set for the engine alone.
std::vector<std::string> prepare_engine_environment() {
  std::vector<std::string> engine_only;
  if (g_getenv(CPU_PAINTING_VARIABLE) == nullptr && !has_render_node() &&
      g_setenv(CPU_PAINTING_VARIABLE, "1", FALSE) != FALSE) {
    engine_only.emplace_back(CPU_PAINTING_VARIABLE);
  }
  return engine_only;
}

// The desktop's token for this launch comes as DESKTOP_STARTUP_ID (X11, and Wayland launchers
// through GIO) or as XDG_ACTIVATION_TOKEN (other Wayland launchers). GDK reads only the first, and
// removes it from the environment once read; the second would stay for every process the client
// starts (its web processes, the browser it opens links in), spent. So the token goes to GDK in
// the variable it reads, and a later launch hands the same one over. Before any thread, as above.
void hand_activation_token_to_toolkit() {
  constexpr const char* WAYLAND_TOKEN = "XDG_ACTIVATION_TOKEN";
  constexpr const char* STARTUP_ID = "DESKTOP_STARTUP_ID";
  const char* token = g_getenv(WAYLAND_TOKEN);
  if (token == nullptr) {
    return;
  }
  const char* startup_id = g_getenv(STARTUP_ID);
  if (*token != '\0' && (startup_id == nullptr || *startup_id == '\0')) {
    const std::string kept(token);
    (void)g_setenv(STARTUP_ID, kept.c_str(), TRUE);
  }
  g_unsetenv(WAYLAND_TOKEN);
}

}  // namespace

// ---- built_app: the loop is the module's ----

int built_app::run() && {
  return gtk::launcher::loaded_module().run(*state_);
}

// ---- builder ----

result<std::optional<built_app>> builder::build(shell::context context) {
  gtk::launcher::launch launched{.engine_only = prepare_engine_environment(),
                                 .args = gtk::launcher::process_args(),
                                 .sandbox = {}};
  hand_activation_token_to_toolkit();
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
  // A later launch is done once the single-instance facility has handed it over. The running
  // instance receives later launches here too, and the module sets up the facilities' shell
  // parts, in the order they were added.
  bool single_instance = false;
  for (const auto& added : state_->facilities) {
    if (std::holds_alternative<single_instance_facility>(added)) {
      auto role = gtk::launcher::register_instance(application.get(), launched.args);
      if (!role) {
        return role.failure();
      }
      if (*role == instance_role::handed_over) {
        return std::optional<built_app>();
      }
      single_instance = true;
    }
  }

  // A later launch has ended above, so only the running instance pays for the trial, which runs
  // while the module and the web engine's libraries load.
  launched.sandbox = gtk::launcher::start_sandbox_trial();
  auto module = gtk::launcher::load_module();
  if (!module) {
    return module.failure();
  }
  auto built =
      (*module)->build(*state_, std::move(context), application.get(), std::move(launched));
  if (!built) {
    return built.failure();
  }
  if (single_instance) {
    if (auto receiving =
            gtk::launcher::receive_later_launches(application.get(), **module, **built);
        !receiving) {
      return receiving.failure();
    }
  }
  return std::optional<built_app>(built_app{std::move(*built)});
}

}  // namespace velk::shell
