#include "shell/gtk/permissions.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/text.h"
#include "shell/gtk/gobject_ptr.h"
#include "shell/gtk/state.h"
#include "shell/permissions.h"
#include "url/url.h"

namespace velk::shell::gtk {

// The frame that the player's latest press went to, as the frame script reports it.
struct permission_watch {
  url::origin origin;  // opaque until the first press
  bool main_frame = false;
};

namespace {

// The frame script's isolated world and its message handler: pages cannot reach either.
constexpr const char* SCRIPT_WORLD = "velkarithe-permissions";

// Runs in every frame, after a line that sets GAME to the game origin. Only the engine raises
// trusted events, and the listeners on the window's capture phase, added before any page script
// runs, hear them first. self.origin is the document's origin (location.origin would say "null"
// for an about:blank frame of the game).
//
// The game's pages may start media with sound by themselves (on_decide_policy below), and the
// engine applies that to every frame of the page. A frame of any other origin gets the engine's
// default back here: its media that starts with sound before the player pressed anything in it is
// paused at once.
constexpr const char* FRAME_SCRIPT = R"js((() => {
  const handler = window.webkit.messageHandlers.velkarithe_press;
  const where = (window === window.top ? "main " : "sub ") + self.origin;
  let active = false;
  const pressed = (event) => {
    if (event.isTrusted) { active = true; handler.postMessage(where); }
  };
  for (const type of ["pointerdown", "keydown", "touchstart"]) {
    addEventListener(type, pressed, {capture: true, passive: true});
  }
  if (self.origin !== GAME) {
    document.addEventListener("play", (event) => {
      const media = event.target;
      if (!active && !media.muted && media.volume > 0) { media.pause(); }
    }, {capture: true});
  }
})();
)js";

permission_kind kind_of(WebKitPermissionRequest* request) {
  if (WEBKIT_IS_POINTER_LOCK_PERMISSION_REQUEST(request)) {
    return permission_kind::pointer_lock;
  }
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) {
    return permission_kind::notifications;
  }
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    if (webkit_user_media_permission_is_for_display_device(media) != FALSE) {
      return permission_kind::screen_capture;
    }
    return webkit_user_media_permission_is_for_video_device(media) != FALSE
               ? permission_kind::camera
               : permission_kind::microphone;
  }
  if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) {
    return permission_kind::location;
  }
  if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) {
    return permission_kind::device_information;
  }
  if (WEBKIT_IS_MEDIA_KEY_SYSTEM_PERMISSION_REQUEST(request)) {
    return permission_kind::protected_media;
  }
  if (WEBKIT_IS_WEBSITE_DATA_ACCESS_PERMISSION_REQUEST(request)) {
    return permission_kind::storage_access;
  }
  if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)) {
    return permission_kind::clipboard_read;
  }
  return permission_kind::other;
}

// ---- camera and microphone: the player's answer ----

// One open question; the request waits for the answer. Freed with the dialog.
struct capture_question {
  gobject_ptr<WebKitPermissionRequest> request;
  std::weak_ptr<detail::app_state> app;
  bool camera = false;
  bool microphone = false;
  bool answered = false;
};

void answer(capture_question& question, bool allowed) {
  question.answered = true;
  if (const auto app = question.app.lock()) {
    app->capture_question_open = false;
    if (question.camera) {
      app->camera_allowed = allowed;
    }
    if (question.microphone) {
      app->microphone_allowed = allowed;
    }
  }
  if (allowed) {
    webkit_permission_request_allow(question.request.get());
  } else {
    webkit_permission_request_deny(question.request.get());
  }
}

void on_question_answered(GtkDialog* dialog, gint response, gpointer data) {
  answer(*static_cast<capture_question*>(data), response == GTK_RESPONSE_ACCEPT);
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

// The dialog went away unanswered (its window closed): that is a no.
void on_question_freed(gpointer data, GClosure* /*closure*/) {
  const std::unique_ptr<capture_question> question(static_cast<capture_question*>(data));
  if (!question->answered) {
    answer(*question, false);
  }
}

void ask_player(detail::window_state& window, detail::app_state& app,
                WebKitPermissionRequest* request, bool camera, bool microphone) {
  // An earlier answer holds until the program ends.
  const std::optional<bool> earlier[] = {camera ? app.camera_allowed : std::optional(true),
                                         microphone ? app.microphone_allowed : std::optional(true)};
  if (earlier[0] == false || earlier[1] == false) {
    webkit_permission_request_deny(request);
    return;
  }
  if (earlier[0] == true && earlier[1] == true) {
    webkit_permission_request_allow(request);
    return;
  }
  if (app.capture_question_open || window.window == nullptr) {
    webkit_permission_request_deny(request);  // one question at a time; the page may ask again
    return;
  }
  const capture_devices devices = camera && microphone ? capture_devices::camera_and_microphone
                                  : camera             ? capture_devices::camera
                                                       : capture_devices::microphone;
  const capture_prompt texts = capture_prompt_for(app.language, devices);
  const std::string message(texts.message);
  const std::string detail(texts.detail);
  // Mnemonics, so that the keyboard answers too: Alt and the first letter.
  const std::string deny = "_" + std::string(texts.deny);
  const std::string allow = "_" + std::string(texts.allow);
  GtkWidget* dialog = gtk_message_dialog_new(
      window.window, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", message.c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", detail.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), app.context.package.name.c_str());
  gtk_dialog_add_buttons(GTK_DIALOG(dialog), deny.c_str(), GTK_RESPONSE_REJECT, allow.c_str(),
                         GTK_RESPONSE_ACCEPT, nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_REJECT);
  auto* question = new capture_question{gobject_ptr<WebKitPermissionRequest>::retain(request),
                                        app.weak_from_this(), camera, microphone};
  g_signal_connect_data(dialog, "response", G_CALLBACK(on_question_answered), question,
                        on_question_freed, G_CONNECT_DEFAULT);
  app.capture_question_open = true;
  gtk_widget_show(dialog);
}

// ---- the context menu ----

menu_item item_of(WebKitContextMenuItem* item) {
  if (webkit_context_menu_item_is_separator(item) != FALSE) {
    return menu_item::separator;
  }
  switch (webkit_context_menu_item_get_stock_action(item)) {
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
      return menu_item::cut;
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
      return menu_item::copy;
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
      return menu_item::paste;
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
      return menu_item::select_all;
    case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
      return menu_item::spelling_guess;
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD:
      return menu_item::copy_link;
    default:
      return menu_item::other;
  }
}

}  // namespace

void grant_notifications(detail::app_state& state) {
  g_signal_connect_data(
      state.web_context.get(), "initialize-notification-permissions",
      G_CALLBACK(+[](WebKitWebContext* context, gpointer data) {
        // The windows' games, as the table grants them; the context belongs to the state.
        GList* allowed = nullptr;
        for (const auto& window : static_cast<detail::app_state*>(data)->windows) {
          const url::origin& game = window->game_origin;
          if (!game.opaque && decide_permission({permission_kind::notifications, game, true},
                                                game) == permission_decision::allow) {
            allowed = g_list_append(allowed,
                                    webkit_security_origin_new_for_uri(game.serialize().c_str()));
          }
        }
        if (allowed != nullptr) {
          webkit_web_context_initialize_notification_permissions(context, allowed, nullptr);
          g_list_free_full(allowed, reinterpret_cast<GDestroyNotify>(webkit_security_origin_unref));
        }
      }),
      &state, nullptr, G_CONNECT_DEFAULT);
}

void answer_permissions(const std::shared_ptr<detail::window_state>& window) {
  window->permissions = std::make_shared<permission_watch>();
  WebKitWebView* view = window->web_view;
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  if (webkit_user_content_manager_register_script_message_handler_in_world(
          content, permissions::MESSAGE_HANDLER, SCRIPT_WORLD) != FALSE) {
    const std::string source =
        "const GAME = " + text::json_string(window->game_origin.serialize()) + ";\n" + FRAME_SCRIPT;
    WebKitUserScript* script = webkit_user_script_new_for_world(
        source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, SCRIPT_WORLD, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  }
}

namespace permissions {

gboolean on_request(WebKitWebView* /*view*/, WebKitPermissionRequest* request, gpointer data) {
  auto& window = *static_cast<detail::window_state*>(data);
  const auto app = window.app.lock();
  if (!app || !window.permissions) {
    webkit_permission_request_deny(request);
    return TRUE;
  }
  const permission_kind kind = kind_of(request);
  // A notification request too: the engine raises one for requestPermission() even where the origin
  // was granted up front, and the answer is what the page gets.
  const permission_request asked{kind, window.permissions->origin, window.permissions->main_frame};
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request) && kind != permission_kind::screen_capture) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    const bool camera = webkit_user_media_permission_is_for_video_device(media) != FALSE;
    const bool microphone = webkit_user_media_permission_is_for_audio_device(media) != FALSE;
    // Both devices must be ones the table would ask about.
    const bool ask =
        (!camera || decide_permission({permission_kind::camera, asked.requester, asked.main_frame},
                                      window.game_origin) == permission_decision::ask) &&
        (!microphone ||
         decide_permission({permission_kind::microphone, asked.requester, asked.main_frame},
                           window.game_origin) == permission_decision::ask);
    if (ask && (camera || microphone)) {
      ask_player(window, *app, request, camera, microphone);
    } else {
      webkit_permission_request_deny(request);
    }
    return TRUE;
  }
  if (decide_permission(asked, window.game_origin) == permission_decision::allow) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);  // silently: nothing is shown
  }
  return TRUE;
}

namespace {

bool game_autoplay(const detail::window_state& window, std::string_view address) {
  const auto target = url::parse(address);
  return target && decide_permission({permission_kind::autoplay, target->origin(), true},
                                     window.game_origin) == permission_decision::allow;
}

void use_with_game_autoplay(WebKitPolicyDecision* decision) {
  const auto policies = gobject_ptr<WebKitWebsitePolicies>::adopt(
      webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr));
  webkit_policy_decision_use_with_policies(decision, policies.get());
}

}  // namespace

gboolean on_decide_policy(WebKitWebView* /*view*/, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    return FALSE;
  }
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (!game_autoplay(*static_cast<detail::window_state*>(data), uri != nullptr ? uri : "")) {
    return FALSE;
  }
  use_with_game_autoplay(decision);
  return TRUE;
}

void use_navigation(const detail::window_state& window, WebKitPolicyDecision* decision,
                    std::string_view address) {
  if (game_autoplay(window, address)) {
    use_with_game_autoplay(decision);
  } else {
    webkit_policy_decision_use(decision);
  }
}

// The frame script's report of a press: the frame it went to is the one asking from now on.
void note_pressed_frame(WebKitUserContentManager* /*manager*/, WebKitJavascriptResult* message,
                        gpointer data) {
  auto& window = *static_cast<detail::window_state*>(data);
  JSCValue* value = webkit_javascript_result_get_js_value(message);
  if (!window.permissions || value == nullptr || jsc_value_is_string(value) == FALSE) {
    return;
  }
  gchar* text = jsc_value_to_string(value);
  const std::string_view where = text != nullptr ? text : "";
  const bool main_frame = where.starts_with("main ");
  const auto parsed = url::parse(where.substr(where.find(' ') + 1));
  window.permissions->origin = parsed ? parsed->origin() : url::origin{};
  window.permissions->main_frame = main_frame;
  g_free(text);
}

// A new page in the main frame: a press on the page before stands for nobody now.
void on_load_changed(WebKitWebView* /*view*/, WebKitLoadEvent event, gpointer data) {
  auto& window = *static_cast<detail::window_state*>(data);
  if (event == WEBKIT_LOAD_COMMITTED && window.permissions) {
    *window.permissions = permission_watch{};
  }
}

gboolean on_context_menu(WebKitWebView* /*view*/, WebKitContextMenu* menu, GdkEvent* /*event*/,
                         WebKitHitTestResult* /*hit*/, gpointer /*data*/) {
  std::vector<WebKitContextMenuItem*> items;
  for (GList* at = webkit_context_menu_get_items(menu); at != nullptr; at = at->next) {
    items.push_back(static_cast<WebKitContextMenuItem*>(at->data));
  }
  std::vector<menu_item> kinds;
  kinds.reserve(items.size());
  for (WebKitContextMenuItem* item : items) {
    kinds.push_back(item_of(item));
  }
  const std::vector<std::size_t> kept = kept_menu_items(kinds);
  std::size_t next = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (next < kept.size() && kept[next] == i) {
      ++next;
    } else {
      webkit_context_menu_remove(menu, items[i]);
    }
  }
  return kept.empty() ? TRUE : FALSE;  // TRUE: nothing left, so no menu opens
}

}  // namespace permissions

}  // namespace velk::shell::gtk
