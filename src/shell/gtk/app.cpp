// The application, the building and the event loop of the GTK backend, in the shell module: the
// builder and built_app are the executable's (launcher/build.cpp), which calls these through the
// module's table (launcher/module.h), made here for the module's entry.
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/gtk/compat.h"
#include "shell/gtk/launcher/module.h"
#include "shell/gtk/state.h"
#include "shell/shell.h"
#include "url/url.h"
#include "velk/manifest_config.h"

namespace velk::shell {

namespace {

// The loop has started. The manifest declares no window, so the set-up hook is all there is to do.
void on_activate(GApplication* application, gpointer data) {
  auto& state = *static_cast<detail::app_state*>(data);
  if (std::exchange(state.setup_called, true)) {
    return;  // a later activation (a second launch) is the single-instance facility's business
  }
  // Held while the hook runs, so that a window it opens and closes again cannot end the loop early.
  g_application_hold(application);
  const std::optional<int> end = detail::run_setup_hook(state);
  g_application_release(application);
  if (end) {
    state.exit_status = *end;
    g_application_quit(application);
  }
}

}  // namespace

namespace gtk {

// ---- the event loop ----

int run_shell(detail::built_state& built) {
  detail::app_state& state = *built.app;
  GApplication* application = G_APPLICATION(state.application.get());
  g_signal_connect_data(application, "activate", G_CALLBACK(on_activate), &state, nullptr,
                        G_CONNECT_DEFAULT);
  // The argument list is never handed to GTK or GLib: no toolkit option can be set through it.
  const int status = g_application_run(application, 0, nullptr);
  return state.exit_status != 0 ? state.exit_status : status;
}

// ---- building, in the running instance ----

result<std::unique_ptr<detail::built_state>> build_shell(detail::builder_state& collected,
                                                         program_hooks hooks,
                                                         shell::context context,
                                                         GApplication* instance,
                                                         launcher::launch launched) {
  // Every address is read with the system's ICU, which the web engine's libraries brought into
  // the process as this module was loaded: without it no host would parse.
  if (auto hosts = url::idna_ready(); !hosts) {
    return hosts.failure();
  }
  // Built-in facilities first: the display and the application object.
  if (auto shown = gtk::init_display(); !shown) {
    return shown.failure();
  }
  auto state = std::make_shared<detail::app_state>();
  state->context = std::move(context);
  state->engine_only_environment = std::move(launched.engine_only);
  state->hooks = std::move(hooks);
  state->launch_args = std::move(launched.args);
  state->instance = gtk::gobject_ptr<GApplication>::adopt(G_APPLICATION(g_object_ref(instance)));
  // What the desktop shows for the program where it names it (sound mixers, the engine's media).
  g_set_application_name(state->context.package.name.c_str());
  // The identifier on the session bus is the launch's application (`instance`); the toolkit's only
  // keeps the loop running while a window is open, so it has no identifier and no bus of its own.
  state->application = gtk::gobject_ptr<GtkApplication>::adopt(
      gtk_application_new(nullptr, G_APPLICATION_NON_UNIQUE));
  if (!state->application) {
    return error{"cannot create the application object"};
  }

  // Then the program's facilities, in the order they were added (the launch has registered the
  // single instance already: this is the running instance).
  if (auto done = detail::init_facilities(*state, collected.facilities); !done) {
    return done.failure();
  }

  // The web engine last.
  if (auto engine = gtk::init_web_context(*state, launched.sandbox); !engine) {
    return engine.failure();
  }
  return std::make_unique<detail::built_state>(detail::built_state{std::move(state)});
}

}  // namespace gtk

// ---- the module's entry ----

const module_calls* module_calls_for(program_hooks hooks) {
  // The module is loaded once, so its shell runs one program's hooks.
  static program_hooks given;
  given = std::move(hooks);
  static const std::string version(config::VERSION);
  static const module_calls calls{
      .version = version.c_str(),
      .build =
          [](detail::builder_state& collected, shell::context context, GApplication* instance,
             gtk::launcher::launch launched) {
            return gtk::build_shell(collected, std::move(given), std::move(context), instance,
                                    std::move(launched));
          },
      .run = &gtk::run_shell,
      .second_launch = &gtk::deliver_second_launch,
  };
  return &calls;
}

}  // namespace velk::shell
