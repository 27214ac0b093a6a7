#include "main/bridge_script.h"

#include "velk/manifest_config.h"

namespace velk::app {

namespace {

// The script around its two insertion points. One arrow function, called at once; its statements:
// origin guard, the open function, VelkaritheDesktop, window.open, the click listener.
constexpr std::string_view BEFORE_ORIGIN = R"js((() => {
  if (location.origin !== ")js";
constexpr std::string_view BEFORE_SENTINEL = R"js(") return;
  const open = (u) => { try { location.href = "https://)js";
constexpr std::string_view AFTER_SENTINEL =
    R"js(/#" + encodeURIComponent(new URL(String(u), location.href).href); } catch (e) {} };
)js";
// The host-message route: the same sentinel address, handed to the host through the engine's page
// channel, kept from the page's own changes to it; without the channel, the navigation.
constexpr std::string_view BEFORE_SENTINEL_MESSAGE = R"js(") return;
  const host = window.chrome && window.chrome.webview;
  const post = host && typeof host.postMessage === "function" ? host.postMessage.bind(host) : null;
  const open = (u) => { try { const s = "https://)js";
constexpr std::string_view AFTER_SENTINEL_MESSAGE =
    R"js(/#" + encodeURIComponent(new URL(String(u), location.href).href); if (post) { post(")js";
constexpr std::string_view AFTER_TAG_MESSAGE =
    R"js(\n" + s); } else { location.href = s; } } catch (e) {} };
)js";
constexpr std::string_view REST =
    R"js(  window.VelkaritheDesktop = { version: "2.0.0", openExternal: open, onDeepLink: () => {} };
  window.open = (u) => { if (u) { open(u); } return null; };
  document.addEventListener("click", (e) => { const t = e.target; const a = t && typeof t.closest === "function" ? t.closest("a[target=_blank]") : null; if (a && a.href) { e.preventDefault(); open(a.href); } }, true); // links meant for a new tab: the user's browser
})();
)js";

static_assert(is_plain_script_text(OPEN_MESSAGE_TAG), "the tag is spliced into a script string");

// The version is a literal of the script; it must stay the application's.
static_assert(config::VERSION == "2.0.0", "update the version literal in the bridge script");
// The build accepts only a plain serialised origin for the game server; this keeps the splice safe
// even if that check were loosened.
static_assert(is_plain_script_text(config::SERVER), "SERVER cannot be spliced into a script");

}  // namespace

result<std::string> bridge_script(std::string_view server_origin, std::string_view sentinel_host,
                                  bridge_route route) {
  if (server_origin.empty() || !is_plain_script_text(server_origin)) {
    return error{"the game server origin cannot be spliced into the bridge script"};
  }
  if (sentinel_host.empty() || !is_plain_script_text(sentinel_host)) {
    return error{"the sentinel host cannot be spliced into the bridge script"};
  }
  std::string script(BEFORE_ORIGIN);
  script.append(server_origin);
  if (route == bridge_route::host_message) {
    script.append(BEFORE_SENTINEL_MESSAGE)
        .append(sentinel_host)
        .append(AFTER_SENTINEL_MESSAGE)
        .append(OPEN_MESSAGE_TAG)
        .append(AFTER_TAG_MESSAGE);
  } else {
    script.append(BEFORE_SENTINEL).append(sentinel_host).append(AFTER_SENTINEL);
  }
  script.append(REST);
  return script;
}

}  // namespace velk::app
