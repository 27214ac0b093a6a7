// The command channel on WebKitGTK: a script message handler with replies carries each request
// from the top frame's page-side entry point to channel::decide(), and its answer back as the
// settled promise of the page's postMessage call.
#pragma once

#include <webkit2/webkit2.h>

namespace velk::shell::detail {
struct app_state;
}

namespace velk::shell::gtk {

// Adds to a new window's content manager, before any other script: the message route, the
// page-side entry point carrying this run's key, and, when the URL opener asked for it, the
// opener page script. Without a key (the system's random source failed) no route is opened; the
// opener page script still drops the clicks it is meant to drop.
void install_command_channel(detail::app_state& app, WebKitUserContentManager* content);

namespace command_channel {
// The name of the message route; the run's key, not the name, is what a request must know.
inline constexpr const char* ROUTE = "velkarithe_channel";
// The route's requests, connected by window.cpp (data: a std::weak_ptr to the window_state, freed
// with the connection: a request may still come while the window goes away).
gboolean on_request(WebKitUserContentManager* content, JSCValue* message,
                    WebKitScriptMessageReply* reply, gpointer data);
}  // namespace command_channel

}  // namespace velk::shell::gtk
