#include "shell/gtk/command_channel.h"

#include <jsc/jsc.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/command_channel.h"
#include "shell/gtk/state.h"

namespace velk::shell::gtk {

namespace {

// The page-side entry point, for the top frame at document start, before any page script. It keeps
// its own reference to the route, so a page that replaces window.webkit does not change it, and
// sends the arguments as JSON text (a value that cannot be sent rejects the promise).
constexpr std::string_view ENTRY_BEFORE_KEY = R"js((() => {
  const handlers = window.webkit && window.webkit.messageHandlers;
  const route = handlers && handlers.velkarithe_channel;
  if (!route) { return; }
  const post = route.postMessage.bind(route);
  const key = ")js";
constexpr std::string_view ENTRY_AFTER_KEY = R"js(";
  const invoke = (cmd, args) => {
    try {
      return post({ key: key, cmd: String(cmd), args: JSON.stringify(args === undefined ? null : args) });
    } catch (err) {
      return Promise.reject(err);
    }
  };
  Object.defineProperty(window, "__velkarithe_invoke", { value: invoke });
})();
)js";

static_assert(channel::PAGE_ENTRY == "__velkarithe_invoke", "the entry script spells it out");

std::string string_property(JSCValue* message, const char* name) {
  if (!jsc_value_is_object(message)) {
    return {};
  }
  JSCValue* property = jsc_value_object_get_property(message, name);
  std::string text;
  if (property != nullptr && jsc_value_is_string(property)) {
    gchar* value = jsc_value_to_string(property);
    text = value != nullptr ? value : "";
    g_free(value);
  }
  if (property != nullptr) {
    g_object_unref(property);
  }
  return text;
}

void add_top_frame_script(WebKitUserContentManager* content, const std::string& source) {
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

}  // namespace

void install_command_channel(detail::app_state& app, WebKitUserContentManager* content) {
  if (app.channel_key.empty()) {
    if (auto key = channel::new_key()) {
      app.channel_key = std::move(*key);
    }
  }
  if (!app.channel_key.empty()) {
    if (webkit_user_content_manager_register_script_message_handler_with_reply(
            content, command_channel::ROUTE, nullptr) != FALSE) {
      std::string entry(ENTRY_BEFORE_KEY);
      entry.append(app.channel_key).append(ENTRY_AFTER_KEY);
      add_top_frame_script(content, entry);
    }
  }
  if (app.opener_page_script) {
    add_top_frame_script(content, std::string(channel::opener_page_script()));
  }
}

namespace command_channel {

// A request from the page: the channel decides, and the promise settles with its answer.
gboolean on_request(WebKitUserContentManager* /*content*/, JSCValue* message,
                    WebKitScriptMessageReply* reply, gpointer data) {
  const auto window = static_cast<std::weak_ptr<detail::window_state>*>(data)->lock();
  std::string run_key;
  std::string page_url;
  std::string label;
  if (window) {
    if (const auto app = window->app.lock()) {
      run_key = app->channel_key;
    }
    if (window->web_view != nullptr) {
      const char* uri = webkit_web_view_get_uri(window->web_view);
      page_url = uri != nullptr ? uri : "";
    }
    label = window->label;
  }
  const std::string command = string_property(message, "cmd");
  const std::string key = string_property(message, "key");
  // The window and its web view share the label: each window has exactly one web view.
  const channel::outcome answer = channel::decide({command, key, page_url, label, label}, run_key);
  if (answer.what == channel::outcome::kind::resolve) {
    JSCValue* nothing = jsc_value_new_null(jsc_value_get_context(message));
    webkit_script_message_reply_return_value(reply, nothing);
    g_object_unref(nothing);
  } else {
    webkit_script_message_reply_return_error_message(reply, answer.message.c_str());
  }
  return TRUE;
}

}  // namespace command_channel

}  // namespace velk::shell::gtk
