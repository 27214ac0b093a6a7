// The command channel on WebKitGTK: a script message handler with replies carries each request
// from the top frame's page-side entry point to channel::decide(), and its answer back as the
// settled promise of the page's postMessage call.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>

namespace velk::shell::detail {
struct app_state;
struct window_state;
}  // namespace velk::shell::detail

namespace velk::shell::gtk {

// Adds to a new window's content manager, before any other script: the message route, the
// page-side entry point carrying this run's key, and, when the URL opener asked for it, the
// opener page script. Without a key (the system's random source failed) no route is opened; the
// opener page script still drops the clicks it is meant to drop.
void install_command_channel(detail::app_state& app,
                             const std::shared_ptr<detail::window_state>& window,
                             WebKitUserContentManager* content);

}  // namespace velk::shell::gtk
