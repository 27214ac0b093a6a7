// What a window's pages may ask of the engine beyond navigating, answered by the one permission
// table (shell/permissions.h), and the context menu they get.
//
// WebKitGTK does not say which frame a permission request comes from. Requests that matter here
// (pointer lock, camera, microphone) follow the player's input, so a script of ours, in an isolated
// world of every frame, reports the frame that the player's latest press went to (its origin, and
// whether it is the main frame), and a request is taken for that frame's. Pages cannot reach that
// world, and the engine alone raises trusted input events. Notifications are also granted to the
// game origin up front, by origin, which is WebKitGTK's own way: the engine then shows them through
// the desktop's notification service. A page's requestPermission() still raises a request, which
// is answered like the others, for the frame pressed last.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>
#include <string_view>

namespace velk::shell::detail {
struct app_state;
struct window_state;
}  // namespace velk::shell::detail

namespace velk::shell::gtk {

struct permission_watch;

// The context's part, set up once with the web context: the game origin's notifications.
void grant_notifications(detail::app_state& state);

// Each window's part: the frame script that tells which frame a permission request is for. Set up
// before the window loads anything.
void answer_permissions(const std::shared_ptr<detail::window_state>& window);

namespace permissions {
// The frame script's message handler, in an isolated world of every frame.
inline constexpr const char* MESSAGE_HANDLER = "velkarithe_press";
// The view's signals and the script's messages, connected by window.cpp in the order they must run
// (data: the window_state).
gboolean on_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer data);
// Lets the game's pages start media with sound by themselves: the navigations to the game origin
// that nothing before it decided go ahead with that autoplay policy. The engine applies a policy to
// the top frame's page alone, whatever frame a navigation is for.
gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data);
// Lets a navigation to `address` go ahead, with the game's autoplay policy where it is the game's:
// for a handler before on_decide_policy that decides the navigation itself.
void use_navigation(const detail::window_state& window, WebKitPolicyDecision* decision,
                    std::string_view address);
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data);
void note_pressed_frame(WebKitUserContentManager* manager, WebKitJavascriptResult* message,
                        gpointer data);
gboolean on_context_menu(WebKitWebView* view, WebKitContextMenu* menu, GdkEvent* event,
                         WebKitHitTestResult* hit, gpointer data);
}  // namespace permissions

}  // namespace velk::shell::gtk
