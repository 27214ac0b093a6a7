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
  window.VelkaritheDesktop = { version: "2.0.0", openExternal: open, onDeepLink: () => {} };
  window.open = (u) => { if (u) { open(u); } return null; };
  document.addEventListener("click", (e) => { const t = e.target; const a = t && typeof t.closest === "function" ? t.closest("a[target=_blank]") : null; if (a && a.href) { e.preventDefault(); open(a.href); } }, true); // links meant for a new tab: the user's browser
})();
)js";

// The version is a literal of the script; it must stay the application's.
static_assert(config::VERSION == "2.0.0", "update the version literal in the bridge script");
// The build accepts only a plain serialised origin for the game server; this keeps the splice safe
// even if that check were loosened.
static_assert(is_plain_script_text(config::SERVER), "SERVER cannot be spliced into a script");

}  // namespace

result<std::string> bridge_script(std::string_view server_origin, std::string_view sentinel_host) {
  if (server_origin.empty() || !is_plain_script_text(server_origin)) {
    return error{"the game server origin cannot be spliced into the bridge script"};
  }
  if (sentinel_host.empty() || !is_plain_script_text(sentinel_host)) {
    return error{"the sentinel host cannot be spliced into the bridge script"};
  }
  std::string script;
  script.reserve(BEFORE_ORIGIN.size() + server_origin.size() + BEFORE_SENTINEL.size() +
                 sentinel_host.size() + AFTER_SENTINEL.size());
  script.append(BEFORE_ORIGIN)
      .append(server_origin)
      .append(BEFORE_SENTINEL)
      .append(sentinel_host)
      .append(AFTER_SENTINEL);
  return script;
}

}  // namespace velk::app
