#include "shell/command_channel.h"

#include <array>
#include <cstdint>

#include "base/text.h"
#include "platform/random.h"
#include "shell/shell.h"
#include "url/url.h"

namespace velk::shell::channel {

namespace {

// Compares without stopping at the first difference, so the time taken says nothing about the key.
bool same_key(std::string_view sent, std::string_view expected) {
  if (sent.size() != expected.size()) {
    return false;
  }
  unsigned char difference = 0;
  for (std::size_t i = 0; i < sent.size(); ++i) {
    difference |= static_cast<unsigned char>(sent[i] ^ expected[i]);
  }
  return difference == 0;
}

bool matches(const grant& g, const request& req, origin_kind origin) {
  return g.command == req.command && (g.window.empty() || g.window == req.window) &&
         (g.webview.empty() || g.webview == req.webview) && g.origin == origin;
}

bool granted(const grant_tables& grants, const request& req, origin_kind origin) {
  for (const grant& g : grants.deny) {
    if (matches(g, req, origin)) {
      return false;
    }
  }
  for (const grant& g : grants.allow) {
    if (matches(g, req, origin)) {
      return true;
    }
  }
  return false;
}

std::string message(std::string_view name, std::string_view tail) {
  std::string text("Command ");
  text.append(name).append(tail);
  return text;
}

// Runs in every top-frame document. The bridge script's capture listener has already prevented
// clicks on "a[target=_blank]" links of game pages, so this acts there only on Ctrl/Shift-clicks
// and on links that get "_blank" from a base element. Its request is refused; the click is dropped.
constexpr std::string_view OPENER_PAGE_SCRIPT = R"js((() => {
  const invoke = window.__velkarithe_invoke;
  const protocols = ["http:", "https:", "mailto:", "tel:"];
  window.addEventListener("click", (e) => {
    if (e.defaultPrevented || e.button !== 0 || e.metaKey || e.altKey) { return; }
    const link = e.composedPath().find((node) => node && node.tagName === "A");
    if (!link) { return; }
    const base = document.querySelector("base[target]");
    const target = link.getAttribute("target") ?? (base ? base.getAttribute("target") : null);
    if (!link.href || (target !== "_blank" && !e.ctrlKey && !e.shiftKey)) { return; }
    let protocol = "";
    try { protocol = new URL(link.href).protocol; } catch (err) { return; }
    if (!protocols.includes(protocol)) { return; }
    e.preventDefault();
    if (typeof invoke === "function") {
      invoke("opener::open_url", { url: link.href }).catch(() => {});
    }
  });
})();
)js";

static_assert(OPENER_OPEN == "opener::open_url" && PAGE_ENTRY == "__velkarithe_invoke",
              "the opener page script spells both names out");

}  // namespace

result<std::string> new_key() {
  std::array<std::uint8_t, KEY_BYTES> bytes{};
  if (!platform::random_bytes(bytes)) {
    return error{"the system's random number generator failed"};
  }
  std::string key;
  key.reserve(2 * bytes.size());
  for (const std::uint8_t b : bytes) {
    key.push_back(text::HEX_DIGITS[b >> 4]);
    key.push_back(text::HEX_DIGITS[b & 0x0F]);
  }
  return key;
}

origin_kind origin_of(std::string_view page_url) {
  auto parsed = url::parse(page_url);
  if (parsed && (parsed->scheme == LOCAL_SCHEME || parsed->host == LOCAL_HOST)) {
    return origin_kind::local;
  }
  return origin_kind::remote;
}

outcome decide(const request& req, std::string_view run_key, const grant_tables& grants) {
  if (run_key.empty() || !same_key(req.key, run_key)) {
    return {outcome::kind::reject, std::string(KEY_REFUSED)};
  }
  if (req.command == CHANNEL_DATA) {
    return {outcome::kind::resolve, {}};
  }
  const origin_kind origin = origin_of(req.page_url);
  if (req.command.find(FAMILY_SEPARATOR) != std::string_view::npos) {
    if (!granted(grants, req, origin)) {
      return {outcome::kind::reject, message(req.command, " not allowed by ACL")};
    }
    // A granted family command would run here; nothing is ever granted.
    return {outcome::kind::reject, message(req.command, " not found")};
  }
  // The program defines no application command.
  return {outcome::kind::reject, message(req.command, " not found")};
}

std::string_view opener_page_script() {
  return OPENER_PAGE_SCRIPT;
}

}  // namespace velk::shell::channel
