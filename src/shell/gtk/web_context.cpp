// The web engine's context, shared by every window: the per-user data folder named after the
// identifier, and the local origin that serves the packed files.
#include <glib.h>

#include <string>
#include <vector>

#include "assets/assets.h"
#include "platform/user_data_folder.h"
#include "shell/gtk/compat.h"
#include "shell/gtk/permissions.h"
#include "shell/gtk/state.h"
#include "shell/languages.h"
#include "shell/local_origin.h"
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

}  // namespace

result<void> init_web_context(detail::app_state& state) {
  const std::string& id = state.context.identifier;
  const std::string data_dir = platform::user_data_folder(id);
  const std::string cache_dir = folder_under(g_get_user_cache_dir(), id);
  auto manager =
      gobject_ptr<WebKitWebsiteDataManager>::adopt(compat::new_data_manager(data_dir, cache_dir));
  state.web_context = gobject_ptr<WebKitWebContext>::adopt(
      webkit_web_context_new_with_website_data_manager(manager.get()));
  if (!state.web_context) {
    return error{"cannot create the web context"};
  }
  WebKitWebContext* context = state.web_context.get();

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
