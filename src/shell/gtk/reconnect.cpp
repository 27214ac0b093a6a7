#include "shell/gtk/reconnect.h"

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "assets/assets.h"
#include "shell/gtk/navigation.h"
#include "shell/gtk/state.h"
#include "shell/local_origin.h"
#include "shell/off_notice.h"
#include "shell/reconnect.h"

namespace velk::shell::gtk {

namespace {

// The numbers the engine-free table is written in are GLib's and WebKit's own.
static_assert(webkit_error::IO_CANCELLED == G_IO_ERROR_CANCELLED);
static_assert(webkit_error::TLS_BAD_CERTIFICATE == G_TLS_ERROR_BAD_CERTIFICATE);
static_assert(webkit_error::NETWORK_CANCELLED == WEBKIT_NETWORK_ERROR_CANCELLED);
static_assert(webkit_error::POLICY_INTERRUPTED_BY_POLICY_CHANGE ==
              WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE);
static_assert(webkit_error::PLUGIN_WILL_HANDLE_LOAD == WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD);

// Where the notice's own load is: the next load to start is the notice's, and the next to come in
// after that start is the notice itself rather than a page.
enum class notice_load { none, asked, started };

}  // namespace

struct reconnect_watch {
  std::string language;
  std::optional<std::string> page;    // the notice, made once
  std::optional<std::string> failed;  // the address the notice stands for
  retry_schedule schedule;
  guint timer = 0;         // the next try
  guint answer_timer = 0;  // the load under way has had no answer for ANSWER_TIMEOUT
  notice_load notice = notice_load::none;
  bool showing = false;                // the notice is the page in the window
  bool timed_out = false;              // the load under way was stopped for want of an answer
  GNetworkMonitor* monitor = nullptr;  // the process's default monitor, not owned
  gulong network_handler = 0;
  bool network_available = true;
};

namespace {

void stop(guint& timer) {
  if (timer != 0) {
    g_source_remove(timer);
    timer = 0;
  }
}

void try_again(detail::window_state& window) {
  reconnect_watch& watch = *window.reconnect;
  stop(watch.timer);
  if (!watch.failed) {
    return;
  }
  if (auto target = url::parse(*watch.failed)) {
    start_navigation(window, *target);
  }
}

gboolean on_timer(gpointer data) {
  auto& window = *static_cast<detail::window_state*>(data);
  window.reconnect->timer = 0;
  try_again(window);
  return G_SOURCE_REMOVE;
}

const std::string& notice_page(reconnect_watch& watch) {
  if (!watch.page) {
    const auto start_page = assets::lookup("/index.html");
    const std::string_view document =
        start_page ? std::string_view(reinterpret_cast<const char*>(start_page->data()),
                                      start_page->size())
                   : std::string_view();
    watch.page = off_notice_page(document, watch.language, local_address("/")).value_or("");
  }
  return *watch.page;
}

// True when the notice now stands in for the address; false leaves the engine's own page.
bool show_notice(detail::window_state& window, const char* reported) {
  reconnect_watch& watch = *window.reconnect;
  // A copy: the engine's own string may go with the load the notice replaces.
  const std::string address = reported != nullptr ? reported : "";
  const auto target = url::parse(address);
  if (!target || !in_scope(window.reconnect_scope, *target)) {
    return false;
  }
  const std::string& page = notice_page(watch);
  if (page.empty()) {
    return false;
  }
  // A failed try of the address the notice already stands for only waits for the next one: the
  // notice stays as it is, and the history gets no entry per try.
  const bool standing = watch.showing && watch.failed == target->href();
  watch.failed = target->href();
  const auto now = retry_schedule::clock::now();
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(watch.schedule.failed(now) - now);
  stop(watch.timer);
  watch.timer =
      g_timeout_add(static_cast<guint>(std::max<std::int64_t>(wait.count(), 0)), on_timer, &window);
  if (standing) {
    return true;
  }
  watch.notice = notice_load::asked;
  webkit_web_view_load_alternate_html(window.web_view, page.c_str(), address.c_str(),
                                      local_address("/").c_str());
  return true;
}

// The load under way has had no answer for too long: it is stopped, and its failure counts as the
// server's (the view's address may still be the page before, so the failure's is the one to use).
gboolean on_answer_timer(gpointer data) {
  auto& window = *static_cast<detail::window_state*>(data);
  window.reconnect->answer_timer = 0;
  if (window.web_view != nullptr && webkit_web_view_is_loading(window.web_view) != FALSE) {
    window.reconnect->timed_out = true;
    webkit_web_view_stop_loading(window.web_view);
  }
  return G_SOURCE_REMOVE;
}

// The network is back: no need to wait for the next try.
void on_network_changed(GNetworkMonitor* /*monitor*/, gboolean available, gpointer data) {
  auto& window = *static_cast<detail::window_state*>(data);
  if (!window.reconnect) {
    return;
  }
  const bool was_available = std::exchange(window.reconnect->network_available, available != FALSE);
  if (available != FALSE && !was_available && window.reconnect->failed) {
    try_again(window);
  }
}

}  // namespace

void watch_reconnect(detail::window_state& window, const std::string& language) {
  auto watch = std::make_shared<reconnect_watch>();
  watch->language = language;
  window.reconnect = watch;
  watch->monitor = g_network_monitor_get_default();
  if (watch->monitor != nullptr) {
    watch->network_available = g_network_monitor_get_network_available(watch->monitor) != FALSE;
    watch->network_handler =
        g_signal_connect_data(watch->monitor, "network-changed", G_CALLBACK(on_network_changed),
                              &window, nullptr, G_CONNECT_DEFAULT);
  }
}

void release_reconnect(detail::window_state& window) {
  if (!window.reconnect) {
    return;
  }
  reconnect_watch& watch = *window.reconnect;
  stop(watch.timer);
  stop(watch.answer_timer);
  if (watch.monitor != nullptr && watch.network_handler != 0) {
    g_signal_handler_disconnect(watch.monitor, watch.network_handler);
  }
  window.reconnect.reset();
}

namespace reconnect {

gboolean on_load_failed(WebKitWebView* /*view*/, WebKitLoadEvent event, gchar* failing_uri,
                        GError* failure, gpointer data) {
  auto& window = *static_cast<detail::window_state*>(data);
  if (!window.reconnect) {
    return FALSE;
  }
  const bool timed_out = std::exchange(window.reconnect->timed_out, false);
  // A page that failed after it came in keeps what it shows.
  if (event != WEBKIT_LOAD_STARTED || failure == nullptr ||
      (!timed_out &&
       !server_unreachable(webkit_load_error{g_quark_to_string(failure->domain), failure->code}))) {
    return FALSE;
  }
  return show_notice(window, failing_uri) ? TRUE : FALSE;
}

// The certificate is never accepted: the page is as unreachable as a server that is off.
gboolean on_tls_errors(WebKitWebView* /*view*/, gchar* failing_uri,
                       GTlsCertificate* /*certificate*/, GTlsCertificateFlags /*errors*/,
                       gpointer data) {
  auto& window = *static_cast<detail::window_state*>(data);
  if (!window.reconnect || !server_unreachable(webkit_load_error{
                               webkit_error::TLS_DOMAIN, webkit_error::TLS_BAD_CERTIFICATE})) {
    return FALSE;
  }
  return show_notice(window, failing_uri) ? TRUE : FALSE;
}

void on_load_changed(WebKitWebView* /*view*/, WebKitLoadEvent event, gpointer data) {
  auto& window = *static_cast<detail::window_state*>(data);
  if (!window.reconnect) {
    return;
  }
  reconnect_watch& watch = *window.reconnect;
  if (event == WEBKIT_LOAD_STARTED) {
    watch.notice = watch.notice == notice_load::asked ? notice_load::started : notice_load::none;
    stop(watch.answer_timer);
    watch.timed_out = false;
    if (watch.notice == notice_load::none) {
      watch.answer_timer = g_timeout_add_seconds(static_cast<guint>(ANSWER_TIMEOUT.count()),
                                                 on_answer_timer, &window);
    }
    return;
  }
  if (event == WEBKIT_LOAD_FINISHED) {
    stop(watch.answer_timer);
  }
  if (event != WEBKIT_LOAD_COMMITTED) {
    return;
  }
  stop(watch.answer_timer);
  watch.timed_out = false;
  if (watch.notice == notice_load::started) {
    watch.notice = notice_load::none;
    watch.showing = true;
    return;
  }
  watch.showing = false;
  // A page came in: the player is back (or went elsewhere), and the tries end.
  watch.schedule.loaded(retry_schedule::clock::now());
  watch.failed.reset();
  stop(watch.timer);
}

// The engine reloads the page the failed load left in the history, not the address the notice
// stands for: a reload of the notice (F5, its Retry button) is a try of that address instead.
gboolean on_decide_policy(WebKitWebView* /*view*/, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  auto& window = *static_cast<detail::window_state*>(data);
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION || !window.reconnect ||
      !window.reconnect->showing || !window.reconnect->failed) {
    return FALSE;
  }
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  if (webkit_navigation_action_get_navigation_type(action) != WEBKIT_NAVIGATION_TYPE_RELOAD) {
    return FALSE;
  }
  webkit_policy_decision_ignore(decision);
  try_again(window);
  return TRUE;
}

}  // namespace reconnect

}  // namespace velk::shell::gtk
