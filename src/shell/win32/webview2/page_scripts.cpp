/*
 * Keeps the page-side JavaScript as string constants and joins them into the text to be injected.
 * One builder wraps a given script in the guard, one puts the key between the two halves of the
 * entry script, and one returns the press script whole. Neither of the last two adds the guard
 * itself, so that takes a separate pass through top_frame_only.
 */
#include "shell/win32/webview2/page_scripts.h"

#include "shell/command_channel.h"
#include "shell/win32/webview2/command_channel.h"

namespace velk::shell::win32 {

namespace {

constexpr std::string_view GUARD_OPEN = "if (window === window.top) {\n";
// On a line of its own, so that a trailing line comment in the script cannot swallow it.
constexpr std::string_view GUARD_CLOSE = "\n}\n";

// Split around the key; the entry point's name and the request tag are spelled out in the text and
// checked below.
constexpr std::string_view ENTRY_BEFORE_KEY = R"js((() => {
  const host = window.chrome && window.chrome.webview;
  if (!host || typeof host.postMessage !== "function") { return; }
  const post = host.postMessage.bind(host);
  const key = ")js";
// The first call posts "velk-invoke", 1, the key and the command, one per line, and the host's
// answer must be JSON text carrying that id. The entry leaves the map before it settles, so a
// second answer with the same id is ignored.
constexpr std::string_view ENTRY_AFTER_KEY = R"js(";
  const waiting = new Map();
  let next = 1;
  host.addEventListener("message", (e) => {
    if (typeof e.data !== "string") { return; }
    let answer = null;
    try { answer = JSON.parse(e.data); } catch (err) { return; }
    if (!answer || typeof answer.id !== "number" || !waiting.has(answer.id)) { return; }
    const settle = waiting.get(answer.id);
    waiting.delete(answer.id);
    settle(answer);
  });
  window.__velkarithe_invoke = (cmd, args) => new Promise((resolve, reject) => {
    const id = next++;
    waiting.set(id, (answer) => (answer.ok ? resolve(null) : reject(String(answer.message))));
    post("velk-invoke\n" + id + "\n" + key + "\n" + String(cmd));
  });
})();
)js";

// Capturing on window runs these before handlers deeper in the page can stop the event. Blurs of
// inner elements pass here too, hence the target check: moving between two text fields is not
// "away".
constexpr std::string_view PRESS = R"js((() => {
  const host = window.chrome && window.chrome.webview;
  if (!host || typeof host.postMessage !== "function") { return; }
  const post = host.postMessage.bind(host);
  const here = (e) => { if (e.isTrusted) { post("velk-press\ntop"); } };
  window.addEventListener("pointerdown", here, true);
  window.addEventListener("keydown", here, true);
  window.addEventListener("blur", (e) => { if (e.isTrusted && e.target === window) { post("velk-press\naway"); } }, true);
})();
)js";

static_assert(PRESS_TAG == "velk-press", "the press script spells the tag out");

static_assert(channel::PAGE_ENTRY == "__velkarithe_invoke" && REQUEST_TAG == "velk-invoke",
              "the entry script spells both names out");

}  // namespace

std::string top_frame_only(std::string_view script) {
  std::string guarded;
  guarded.reserve(GUARD_OPEN.size() + script.size() + GUARD_CLOSE.size());
  guarded.append(GUARD_OPEN).append(script).append(GUARD_CLOSE);
  return guarded;
}

std::string press_script() {
  return std::string(PRESS);
}

// The key lands unescaped inside a double-quoted JavaScript string, so a quote, backslash or line
// break in it would break the script.
std::string channel_entry_script(std::string_view key) {
  std::string script;
  script.reserve(ENTRY_BEFORE_KEY.size() + key.size() + ENTRY_AFTER_KEY.size());
  script.append(ENTRY_BEFORE_KEY).append(key).append(ENTRY_AFTER_KEY);
  return script;
}

}  // namespace velk::shell::win32
