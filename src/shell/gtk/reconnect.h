// A game page whose load fails for a reason of the server's (every reason but the few that
// shell/reconnect.h names) is replaced by the off notice (shell/off_notice.h), loaded as alternate
// content for the failed address, so that a reload (F5, the notice's Retry) loads that address
// again. The shell tries it again on the retry schedule, and at once when the desktop reports the
// network back; each try is a navigation the shell starts, judged like any other. A page coming in
// ends it all. A load with no answer for ANSWER_TIMEOUT is stopped and, for a game page, counts as
// the server's time-out.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace velk::shell::detail {
struct window_state;
}

namespace velk::shell::gtk {

struct reconnect_watch;

// Watches the window's main-frame loads; its web view must exist. `language` is the web view's
// first language.
void watch_reconnect(detail::window_state& window, const std::string& language);

// Stops the tries and lets go of the network monitor; called when the window is destroyed.
void release_reconnect(detail::window_state& window);

namespace reconnect {
// The view's signals, connected by window.cpp in the order they must run (data: the window_state).
gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent event, gchar* failing_uri,
                        GError* failure, gpointer data);
gboolean on_tls_errors(WebKitWebView* view, gchar* failing_uri, GTlsCertificate* certificate,
                       GTlsCertificateFlags errors, gpointer data);
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data);
gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data);
}  // namespace reconnect

}  // namespace velk::shell::gtk
