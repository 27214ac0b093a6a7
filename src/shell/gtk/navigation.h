// Top-level navigations of a web view, and only those, go to the window's navigation callback.
//
// WebKitGTK asks its navigation policy question for subframes too and does not say which frame a
// navigation is for, so the callback cannot be asked there. And once a top-frame navigation passes
// that policy, the engine stops the document's requests in flight, even if the load is blocked
// right after. So the top frame's own navigations are caught earlier: a script in an isolated world
// of the top frame listens to the Navigation API's "navigate" event, prevents every cross-document
// navigation outside the window's scope, and posts its address to the shell, where the callback
// judges it (an allowed one is then loaded by the shell). What that event never sees (a subframe
// navigating the top frame, redirects) is left to a content rule list, which blocks
// every top-frame document load before its request is sent, except for the addresses of the
// window's scope; a blocked load ends in load-failed (WebKitPolicyError 104), where
// the callback judges it (the shell may hand its address to the URL opener) and the current page
// stays.
// Subframes are never blocked. What the rule list never sees (about: pages) is caught when it
// commits: the callback judges the committed address, and a refused one is replaced by the last
// page the window was allowed to show.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "shell/shell.h"
#include "url/url.h"

namespace velk::shell::detail {
struct window_state;
}

namespace velk::shell::gtk {

struct navigation_guard;

// Sets up the judging for a new window, from its scope and callback. Until the rule list is
// compiled and in force, loads that the shell starts are held back (the latest one wins). A window
// without a scope gets no rule list:
// the callback is then asked about every navigation the engine reports, subframes included. The
// compiled list is kept in the user's cache folder under `identifier`, else in a temporary folder;
// where neither can hold it, only what the scope admits goes ahead at the policy signal and nothing
// there reaches the callback (foreign frames then cannot load; the top frame's own navigations
// still reach it through the navigation script). `first_page` is the address
// the window goes back to when nothing better is left after a refused page came in.
void guard_navigation(const std::shared_ptr<detail::window_state>& window,
                      const std::string& identifier, const std::string& first_page);

// A navigation the shell itself starts (first page, a deep link): judged first, and an allowed
// address is loaded as soon as the rule list is in force.
void start_navigation(detail::window_state& window, const url::url& target);

// Whether the player pressed a button or key on the window's view since the last time this said
// yes: an opening that no page of the window's own asked for takes one press, so one press opens at
// most one such address.
bool take_press(detail::window_state& window);

// Drops the window's judging state; called when the window is destroyed.
void release_navigation(detail::window_state& window);

namespace navigation {
// The navigation script's message handler, in an isolated world of the top frame.
inline constexpr const char* MESSAGE_HANDLER = "velkarithe_navigation";
// The view's signals and the script's messages, connected by window.cpp in the order they must run
// (data: the window_state).
gboolean count_press(GtkWidget* view, GdkEvent* event, gpointer data);
void on_navigation_message(WebKitUserContentManager* manager, WebKitJavascriptResult* message,
                           gpointer data);
gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data);
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data);
gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent event, gchar* failing_uri,
                        GError* failure, gpointer data);
}  // namespace navigation

}  // namespace velk::shell::gtk
