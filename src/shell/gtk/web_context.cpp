// The web engine's context, shared by every window: the per-user data folder named after the
// identifier, and the local origin that serves the packed files.
#include <gio/gio.h>
#include <glib.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "assets/assets.h"
#include "platform/user_data_folder.h"
#include "shell/gtk/compat.h"
#include "shell/gtk/launcher/module.h"
#include "shell/gtk/permissions.h"
#include "shell/gtk/profile.h"
#include "shell/gtk/state.h"
#include "shell/languages.h"
#include "shell/local_origin.h"
#include "shell/sandbox.h"
#include "shell/shell.h"

namespace velk::shell::gtk {

namespace {

std::string folder_under(const char* base, const std::string& name) {
  gchar* path = g_build_filename(base, name.c_str(), nullptr);
  std::string result(path);
  g_free(path);
  return result;
}

// Every request on the local scheme is answered from the asset table: status 200, the file's
// content type, and no header of our own (in particular no Content-Security-Policy).
void serve_local(WebKitURISchemeRequest* request, gpointer /*data*/) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  assets::response answer = assets::serve(local_request_target(uri != nullptr ? uri : ""));
  auto* body = new std::vector<std::uint8_t>(std::move(answer.body));
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), body->size(),
      [](gpointer owned) { delete static_cast<std::vector<std::uint8_t>*>(owned); }, body);
  compat::finish_scheme_request(request, answer.status, std::string(answer.content_type), bytes);
  g_bytes_unref(bytes);
}

// bubblewrap runs `true` in a few milliseconds; one that has not ended by then is stuck, and the
// game goes on without the sandbox rather than wait.
constexpr guint SANDBOX_TRIAL_LIMIT_MS = 3000;

struct trial_wait {
  GMainContext* context = nullptr;
  bool done = false;
  bool timed_out = false;
  gchar* said = nullptr;
};

// Waits for the launch's bubblewrap trial to end, on a main context of its own so that nothing
// else of the program runs meanwhile, and says how it went.
sandbox_trial finish_sandbox_trial(const launcher::sandbox_run& run) {
  sandbox_trial trial = run.found;
  if (!run.process) {
    return trial;
  }
  trial_wait wait{.context = g_main_context_new()};
  g_main_context_push_thread_default(wait.context);
  g_subprocess_communicate_utf8_async(
      run.process.get(), nullptr, nullptr,
      [](GObject* process, GAsyncResult* result, gpointer data) {
        auto& waiting = *static_cast<trial_wait*>(data);
        (void)g_subprocess_communicate_utf8_finish(G_SUBPROCESS(process), result, nullptr,
                                                   &waiting.said, nullptr);
        waiting.done = true;
      },
      &wait);
  GSource* limit = g_timeout_source_new(SANDBOX_TRIAL_LIMIT_MS);
  g_source_set_callback(
      limit,
      [](gpointer data) {
        static_cast<trial_wait*>(data)->timed_out = true;
        return G_SOURCE_REMOVE;
      },
      &wait, nullptr);
  g_source_attach(limit, wait.context);
  while (!wait.done && !wait.timed_out) {
    g_main_context_iteration(wait.context, TRUE);
  }
  g_source_destroy(limit);
  g_source_unref(limit);
  GSubprocess* process = run.process.get();
  if (!wait.done) {
    g_subprocess_force_exit(process);
    trial.ran = sandbox_trial::outcome::killed;
    trial.status = SIGKILL;
    trial.said = "it did not finish within " + std::to_string(SANDBOX_TRIAL_LIMIT_MS) + " ms";
    // The pending read ends with the process; let it finish before its context goes.
    while (!wait.done) {
      g_main_context_iteration(wait.context, TRUE);
    }
  } else if (g_subprocess_get_if_signaled(process) != FALSE) {
    trial.ran = sandbox_trial::outcome::killed;
    trial.status = g_subprocess_get_term_sig(process);
  } else {
    trial.ran = sandbox_trial::outcome::exited;
    trial.status = g_subprocess_get_exit_status(process);
  }
  if (trial.said.empty() && wait.said != nullptr) {
    const std::string_view all(wait.said);
    trial.said = std::string(all.substr(0, all.find('\n')));
  }
  g_free(wait.said);
  g_main_context_pop_thread_default(wait.context);
  g_main_context_unref(wait.context);
  return trial;
}

}  // namespace

result<void> init_web_context(detail::app_state& state, const launcher::sandbox_run& sandbox) {
  const std::string& id = state.context.identifier;
  const std::string data_dir = platform::user_data_folder(id);
  const std::string cache_dir = folder_under(g_get_user_cache_dir(), id);
  const profile_folder data = make_private_folder(data_dir);
  const profile_folder cache = make_private_folder(cache_dir);
  if (data.usable && !data.writable) {
    (void)std::fprintf(stderr,
                       "%s: the profile folder %s is read-only: the game's sign-in and settings "
                       "will not be kept\n",
                       state.context.package.name.c_str(), data_dir.c_str());
  }
  auto manager =
      gobject_ptr<WebKitWebsiteDataManager>::adopt(compat::new_data_manager(data_dir, cache_dir));
  state.web_context = gobject_ptr<WebKitWebContext>::adopt(
      webkit_web_context_new_with_website_data_manager(manager.get()));
  if (!state.web_context) {
    return error{"cannot create the web context"};
  }
  WebKitWebContext* context = state.web_context.get();

  // The engine's sandbox, before any web process exists: each web process then sees only what the
  // engine binds into it (not the player's home folder), in namespaces of its own. The profile's
  // folders are among those binds, and the engine ends the program when one is missing.
  sandbox_trial trial = finish_sandbox_trial(sandbox);
  if (!data.usable) {
    trial.folder_problem = "the profile folder " + data_dir + " cannot be made: " + data.problem;
  } else if (!cache.usable) {
    trial.folder_problem = "the cache folder " + cache_dir + " cannot be made: " + cache.problem;
  }
  const sandbox_verdict sandboxed = judge_sandbox(trial);
  if (sandboxed.enabled) {
    webkit_web_context_set_sandbox_enabled(context, TRUE);
  } else {
    (void)std::fputs(sandbox_off_line(state.context.package.name, sandboxed).c_str(), stderr);
  }

  // What the game server's pages store survives from one run to the next.
  const std::string cookies = folder_under(data_dir.c_str(), "cookies.sqlite");
  webkit_cookie_manager_set_persistent_storage(
      webkit_website_data_manager_get_cookie_manager(manager.get()), cookies.c_str(),
      WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);

  const std::string scheme(LOCAL_SCHEME);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve_local, nullptr, nullptr);
  // A secure context like an https page, whose requests may go to other origins (the start page's
  // probe of the game server).
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());

  // The web view speaks the desktop's languages (LANGUAGE, LC_ALL, LC_MESSAGES, LANG), whether or
  // not the matching locale is installed.
  std::vector<std::string> names;
  for (const gchar* const* name = g_get_language_names(); *name != nullptr; ++name) {
    names.emplace_back(*name);
  }
  std::vector<std::string> tags = language_tags(names);
  if (tags.empty()) {
    tags.emplace_back(DEFAULT_LANGUAGE);
  }
  std::vector<const gchar*> list;
  list.reserve(tags.size() + 1);
  for (const auto& tag : tags) {
    list.push_back(tag.c_str());
  }
  list.push_back(nullptr);
  webkit_web_context_set_preferred_languages(context, list.data());
  state.language = tags.front();
  answer_downloads(state);
  grant_notifications(state);
  return {};
}

}  // namespace velk::shell::gtk
