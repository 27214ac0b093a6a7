#include "shell/gtk/navigation.h"

#include <glib.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/gtk/compat.h"
#include "shell/gtk/gobject_ptr.h"
#include "shell/gtk/navigation_rules.h"
#include "shell/gtk/page_requests.h"
#include "shell/gtk/permissions.h"
#include "shell/gtk/state.h"

namespace velk::shell::gtk {

namespace {

// WebKit reports a load stopped by a content rule list with this code; its enum has no name for it.
constexpr int BLOCKED_BY_CONTENT_RULES = 104;
// The compiled list is stored as this name and a digest of its source: a later launch loads it
// instead of compiling it again, and never loads a list compiled from another source.
constexpr std::string_view RULE_LIST_NAME = "top-frame-navigations";
// The isolated world of the navigation script and its message handler: pages cannot reach either.
constexpr const char* SCRIPT_WORLD = "velkarithe-navigation";
// Enough for every navigation between a click and the blocked load it starts; older ones no longer
// matter.
constexpr std::size_t RECENT_NAVIGATIONS = 64;
// Loads the shell may start in a row to put a refused page right (see on_load_changed); after that
// it only stops.
constexpr std::size_t MAX_RECOVERIES = 3;

}  // namespace

struct started_navigation {
  std::string address;
  bool user_gesture = false;
  // The document that started it is one the window may show itself (its Referer is in the scope).
  bool from_own_page = false;
};

struct navigation_guard {
  bool rules_in_force = false;
  // A window without a scope: every navigation the engine asks about is judged, subframes included.
  bool judge_every_navigation = false;
  // The rule list could not be compiled: only what its patterns admit goes ahead unasked (see
  // on_decide_policy); foreign iframes then cannot load, and none of them reaches the URL opener.
  bool without_rules = false;
  std::optional<std::string> held_back;  // the latest load asked for before the rules were ready
  std::string last_allowed;              // the last top-frame address the callback allowed
  std::string before_last;               // the allowed top-frame address shown before that
  std::string first_page;                // the window's first page, the last place to go back to
  std::vector<std::string> tried;        // loaded to recover since a page came in on its own
  bool recovery_pending = false;         // the load in progress is one the shell loaded to recover
  std::string last_redirect;             // the latest redirect target the engine asked about
  // The latest navigations the engine asked about, newest last: where each came from, for the
  // openings a blocked one may lead to.
  std::deque<started_navigation> recent_for_openings;
  // The player's presses (buttons, keys) on the view, and the one whose opening from a foreign
  // frame went ahead: one press opens at most one such address.
  std::uint64_t presses = 0;
  std::uint64_t press_used = 0;
  std::string rules;     // the rule list's source, kept for a second attempt
  std::string rules_id;  // what the store keeps the compiled list as
  gobject_ptr<WebKitUserContentFilterStore> store;
  gobject_ptr<GCancellable> cancellable = gobject_ptr<GCancellable>::adopt(g_cancellable_new());
};

namespace {

// Judges an address as the engine reports it and carries the verdict out: an opening it asks for
// (the browser, through the URL opener) happens here. Whether the navigation may go ahead.
bool let_through_or_open(const detail::window_state& window, std::string_view address,
                         const detail::opening_check& may_open = {}) {
  const auto target = url::parse(address);
  return detail::carry_out_navigation(window, target ? &*target : nullptr, may_open);
}

bool admitted_up_front(std::span<const scope_entry> scope, std::string_view address) {
  const auto target = url::parse(address);
  return target && gtk::admitted_by_rules(scope, *target);
}

// Addresses whose load asks nothing of the network or the desktop; ordinary iframes use them.
bool stays_local(std::string_view address) {
  const auto target = url::parse(address);
  return target &&
         (target->scheme == "about" || target->scheme == "data" || target->scheme == "blob");
}

void load(detail::window_state& window, navigation_guard& guard, const std::string& address) {
  if (guard.rules_in_force || guard.judge_every_navigation || guard.without_rules) {
    webkit_web_view_load_uri(window.web_view, address.c_str());
  } else {
    guard.held_back = address;
  }
}

void release_held_back(detail::window_state& window, navigation_guard& guard) {
  if (auto address = std::exchange(guard.held_back, std::nullopt)) {
    webkit_web_view_load_uri(window.web_view, address->c_str());
  }
}

void remember(const detail::window_state& window, navigation_guard& guard,
              WebKitNavigationAction* action, std::string_view address) {
  // The engine names the document that started a navigation in its Referer, which pages cannot
  // set; none (a referrer policy of "no-referrer") vouches for nothing.
  SoupMessageHeaders* headers =
      webkit_uri_request_get_http_headers(webkit_navigation_action_get_request(action));
  const char* referrer =
      headers != nullptr ? soup_message_headers_get_one(headers, "Referer") : nullptr;
  const auto from = url::parse(referrer != nullptr ? referrer : "");
  guard.recent_for_openings.push_back({std::string(address),
                                       webkit_navigation_action_is_user_gesture(action) != FALSE,
                                       from && in_scope(window.scope, *from)});
  if (guard.recent_for_openings.size() > RECENT_NAVIGATIONS) {
    guard.recent_for_openings.pop_front();
  }
}

bool take_press(navigation_guard& guard) {
  if (guard.presses == guard.press_used) {
    return false;
  }
  guard.press_used = guard.presses;
  return true;
}

// Whether a blocked load of `address` may lead to an opening. One the window's own pages started
// keeps the usual rules; one another frame started needs the player's gesture on that very
// navigation, and a press that has not opened anything yet.
bool may_open_from(navigation_guard& guard, std::string_view address) {
  const auto found =
      std::find_if(guard.recent_for_openings.rbegin(), guard.recent_for_openings.rend(),
                   [address](const auto& kept) { return kept.address == address; });
  if (found == guard.recent_for_openings.rend()) {
    return false;
  }
  const started_navigation started = *found;
  guard.recent_for_openings.erase(std::next(found).base());
  if (started.from_own_page) {
    return true;
  }
  return started.user_gesture && take_press(guard);
}

struct filter_unref {
  void operator()(WebKitUserContentFilter* filter) const {
    webkit_user_content_filter_unref(filter);
  }
};
using filter_ptr = std::unique_ptr<WebKitUserContentFilter, filter_unref>;

struct rules_request {
  std::weak_ptr<detail::window_state> window;
  bool last_attempt = false;
};

// The window to carry on with, or nothing when it went away meanwhile.
std::shared_ptr<detail::window_state> still_there(const rules_request& request) {
  auto window = request.window.lock();
  if (!window || !window->navigation || window->web_view == nullptr) {
    return nullptr;
  }
  return window;
}

void put_in_force(detail::window_state& window, WebKitUserContentFilter* filter) {
  webkit_user_content_manager_add_filter(webkit_web_view_get_user_content_manager(window.web_view),
                                         filter);
  window.navigation->rules_in_force = true;
  release_held_back(window, *window.navigation);
}

void compile_rules(const std::shared_ptr<detail::window_state>& window, bool last_attempt);

void on_rule_list_removed(GObject* store, GAsyncResult* outcome, gpointer /*data*/) {
  (void)webkit_user_content_filter_store_remove_finish(WEBKIT_USER_CONTENT_FILTER_STORE(store),
                                                       outcome, nullptr);
}

// Lists compiled from an earlier source are never loaded again.
void on_rule_lists_listed(GObject* store, GAsyncResult* outcome, gpointer data) {
  const std::unique_ptr<std::string> current(static_cast<std::string*>(data));
  gchar** names = webkit_user_content_filter_store_fetch_identifiers_finish(
      WEBKIT_USER_CONTENT_FILTER_STORE(store), outcome);
  for (gchar** name = names; name != nullptr && *name != nullptr; ++name) {
    if (std::string_view(*name).starts_with(RULE_LIST_NAME) && *name != *current) {
      webkit_user_content_filter_store_remove(WEBKIT_USER_CONTENT_FILTER_STORE(store), *name,
                                              nullptr, on_rule_list_removed, nullptr);
    }
  }
  g_strfreev(names);
}

void on_rules_compiled(GObject* store, GAsyncResult* outcome, gpointer data) {
  const std::unique_ptr<rules_request> request(static_cast<rules_request*>(data));
  const filter_ptr filter(webkit_user_content_filter_store_save_finish(
      WEBKIT_USER_CONTENT_FILTER_STORE(store), outcome, nullptr));
  const auto window = still_there(*request);
  if (!window) {
    return;
  }
  navigation_guard& guard = *window->navigation;
  if (filter) {
    put_in_force(*window, filter.get());
    if (!request->last_attempt) {
      webkit_user_content_filter_store_fetch_identifiers(WEBKIT_USER_CONTENT_FILTER_STORE(store),
                                                         nullptr, on_rule_lists_listed,
                                                         new std::string(guard.rules_id));
    }
    return;
  }
  if (!request->last_attempt) {
    // The usual folder cannot be written (a read-only profile): a private temporary one.
    gchar* temporary = g_dir_make_tmp("velkarithe-rules-XXXXXX", nullptr);
    if (temporary != nullptr) {
      guard.store = gobject_ptr<WebKitUserContentFilterStore>::adopt(
          webkit_user_content_filter_store_new(temporary));
      g_free(temporary);
      compile_rules(window, true);
      return;
    }
  }
  guard.without_rules = true;
  release_held_back(*window, guard);
}

void compile_rules(const std::shared_ptr<detail::window_state>& window, bool last_attempt) {
  navigation_guard& guard = *window->navigation;
  GBytes* source = g_bytes_new(guard.rules.data(), guard.rules.size());
  webkit_user_content_filter_store_save(guard.store.get(), guard.rules_id.c_str(), source,
                                        guard.cancellable.get(), on_rules_compiled,
                                        new rules_request{window, last_attempt});
  g_bytes_unref(source);
}

// A list this source compiled at an earlier launch, or else a new compilation.
void on_rules_loaded(GObject* store, GAsyncResult* outcome, gpointer data) {
  const std::unique_ptr<rules_request> request(static_cast<rules_request*>(data));
  const filter_ptr filter(webkit_user_content_filter_store_load_finish(
      WEBKIT_USER_CONTENT_FILTER_STORE(store), outcome, nullptr));
  const auto window = still_there(*request);
  if (!window) {
    return;
  }
  if (filter) {
    put_in_force(*window, filter.get());
  } else {
    compile_rules(window, false);
  }
}

void apply_rules(const std::shared_ptr<detail::window_state>& window, const std::string& folder) {
  navigation_guard& guard = *window->navigation;
  gchar* digest = g_compute_checksum_for_data(
      G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(guard.rules.data()), guard.rules.size());
  guard.rules_id = std::string(RULE_LIST_NAME) + "-" + digest;
  g_free(digest);
  (void)g_mkdir_with_parents(folder.c_str(), 0700);
  guard.store = gobject_ptr<WebKitUserContentFilterStore>::adopt(
      webkit_user_content_filter_store_new(folder.c_str()));
  webkit_user_content_filter_store_load(guard.store.get(), guard.rules_id.c_str(),
                                        guard.cancellable.get(), on_rules_loaded,
                                        new rules_request{window, false});
}

}  // namespace

void guard_navigation(const std::shared_ptr<detail::window_state>& window,
                      const std::string& identifier, const std::string& first_page) {
  window->navigation = std::make_shared<navigation_guard>();
  window->navigation->first_page = first_page;
  const navigation_scope& scope = window->scope;
  WebKitWebView* view = window->web_view;

  if (scope.empty()) {
    // Nothing may pass up front, so there is no rule list to build: every navigation is asked.
    window->navigation->judge_every_navigation = true;
    return;
  }
  // The top frame's own navigations are judged before the engine's navigation policy, so the page's
  // requests in flight live on when one is cancelled; the rule list stays for the rest (a subframe
  // navigating the top frame, redirects).
  if (compat::enable_navigation_api(webkit_web_view_get_settings(view))) {
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
    if (webkit_user_content_manager_register_script_message_handler_in_world(
            content, navigation::MESSAGE_HANDLER, SCRIPT_WORLD) != FALSE) {
      const std::string source = navigation_script(scope, navigation::MESSAGE_HANDLER);
      WebKitUserScript* script = webkit_user_script_new_for_world(
          source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
          WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, SCRIPT_WORLD, nullptr, nullptr);
      webkit_user_content_manager_add_script(content, script);
      webkit_user_script_unref(script);
    }
  }
  window->navigation->rules = content_rules(scope);
  gchar* folder =
      g_build_filename(g_get_user_cache_dir(), identifier.c_str(), "content-rules", nullptr);
  apply_rules(window, folder);
  g_free(folder);
}

void start_navigation(detail::window_state& window, const url::url& target) {
  if (window.web_view == nullptr || !window.navigation) {
    return;
  }
  if (detail::carry_out_navigation(window, &target)) {
    load(window, *window.navigation, target.href());
  }
}

bool take_press(detail::window_state& window) {
  return window.navigation && take_press(*window.navigation);
}

void release_navigation(detail::window_state& window) {
  if (window.navigation) {
    g_cancellable_cancel(window.navigation->cancellable.get());
    window.navigation.reset();
  }
}

namespace navigation {

gboolean count_press(GtkWidget* /*view*/, GdkEvent* event, gpointer data) {
  auto& window = *static_cast<detail::window_state*>(data);
  const GdkEventType type = gdk_event_get_event_type(event);
  if (window.navigation &&
      (type == GDK_BUTTON_PRESS || type == GDK_KEY_PRESS || type == GDK_TOUCH_BEGIN)) {
    ++window.navigation->presses;
  }
  return FALSE;  // the page gets it as ever
}

// The navigation script's report: the top frame's document started a navigation to this address,
// and the script stopped it before the engine's navigation policy. The callback judges it; an
// allowed address is loaded by the shell.
void on_navigation_message(WebKitUserContentManager* /*manager*/, WebKitJavascriptResult* message,
                           gpointer data) {
  auto& window = *static_cast<detail::window_state*>(data);
  if (!window.navigation || window.web_view == nullptr) {
    return;
  }
  JSCValue* value = webkit_javascript_result_get_js_value(message);
  if (value == nullptr || jsc_value_is_string(value) == FALSE) {
    return;
  }
  gchar* text = jsc_value_to_string(value);
  const std::string address = text != nullptr ? text : "";
  g_free(text);
  if (let_through_or_open(window, address)) {
    load(window, *window.navigation, address);
  }
}

gboolean on_decide_policy(WebKitWebView* /*view*/, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  auto& window = *static_cast<detail::window_state*>(data);
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION || !window.navigation) {
    return FALSE;  // new windows and responses keep the engine's default
  }
  navigation_guard& guard = *window.navigation;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  // Ignored here, in whichever frame: nothing of the page is stopped.
  if (answer_new_tab_click(window, action)) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string_view address = uri != nullptr ? uri : "";
  // What is let through here never reaches the handlers after this one: it goes ahead with the
  // game's autoplay policy where it is the game's, as on_decide_policy of permissions would give
  // it.
  if (guard.judge_every_navigation) {
    if (let_through_or_open(window, address)) {
      permissions::use_navigation(window, decision, address);
    } else {
      webkit_policy_decision_ignore(decision);
    }
    return TRUE;
  }
  if (guard.without_rules) {
    // Subframes come here too and nothing tells them apart, so nothing here may reach the URL
    // opener: what the rule list would admit, or what can never leave this machine, goes ahead; the
    // rest is dropped. The top frame's own navigations reach the callback through the navigation
    // script.
    if (admitted_up_front(window.scope, address) || stays_local(address)) {
      permissions::use_navigation(window, decision, address);
    } else {
      webkit_policy_decision_ignore(decision);
    }
    return TRUE;
  }
  // A blocked redirect is reported under the address it came from; remember where it was going.
  if (webkit_navigation_action_is_redirect(action) != FALSE) {
    guard.last_redirect = address;
  } else {
    remember(window, guard, action, address);
  }
  return FALSE;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto& window = *static_cast<detail::window_state*>(data);
  if (!window.navigation) {
    return;
  }
  navigation_guard& guard = *window.navigation;
  if (event == WEBKIT_LOAD_STARTED) {
    guard.last_redirect.clear();
    return;
  }
  if (event != WEBKIT_LOAD_COMMITTED) {
    return;
  }
  // Loads the rule list never sees (about:blank, about:srcdoc) are judged once they are in.
  const char* uri = webkit_web_view_get_uri(view);
  const std::string committed = uri != nullptr ? uri : "";
  if (let_through_or_open(window, committed)) {
    if (committed != guard.last_allowed) {
      guard.before_last = std::exchange(guard.last_allowed, committed);
    }
    // A page the window reached on its own ends a series of recoveries; one the shell loaded to
    // recover does not, so a page that keeps getting refused costs a bounded number of loads.
    if (!std::exchange(guard.recovery_pending, false)) {
      guard.tried.clear();
    }
    return;
  }
  // A refused page is in: go back to the last page shown, the one before it, or the first page,
  // each at most once until a page comes in that the shell did not load to recover. A server
  // redirect to a refused address shows up as a commit of the redirecting address followed by the
  // refused one, so that address is asked for at most twice.
  std::string back;
  if (guard.tried.size() < MAX_RECOVERIES) {
    for (const std::string* candidate :
         {&guard.last_allowed, &guard.before_last, &guard.first_page}) {
      if (!candidate->empty() && *candidate != committed &&
          std::find(guard.tried.begin(), guard.tried.end(), *candidate) == guard.tried.end()) {
        back = *candidate;
        break;
      }
    }
  }
  if (back.empty()) {
    webkit_web_view_stop_loading(view);
    return;
  }
  guard.tried.push_back(back);
  guard.recovery_pending = true;
  webkit_web_view_load_uri(view, back.c_str());
}

gboolean on_load_failed(WebKitWebView* /*view*/, WebKitLoadEvent /*event*/, gchar* failing_uri,
                        GError* failure, gpointer data) {
  auto& window = *static_cast<detail::window_state*>(data);
  if (failure == nullptr || failure->domain != WEBKIT_POLICY_ERROR || !window.navigation) {
    return FALSE;  // a network failure keeps the engine's error page
  }
  if (failure->code == WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) {
    return TRUE;  // the engine refused it itself (a data: top frame); the page stays as it was
  }
  if (failure->code != BLOCKED_BY_CONTENT_RULES) {
    return FALSE;
  }
  navigation_guard& guard = *window.navigation;
  const std::string redirect = std::exchange(guard.last_redirect, {});
  const std::string_view address = failing_uri != nullptr ? failing_uri : "";
  // The callback decides. When it would allow the reported address, the load was stopped at a
  // redirect (the rule list covers every address of the scope), so the redirect target is what is
  // judged. Nothing is loaded here either way: the current page stays.
  const detail::opening_check may_open = [&guard, address] {
    return may_open_from(guard, address);
  };
  if (let_through_or_open(window, address, may_open) && !redirect.empty()) {
    (void)let_through_or_open(window, redirect, may_open);
  }
  return TRUE;
}

}  // namespace navigation

}  // namespace velk::shell::gtk
