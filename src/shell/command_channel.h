// The page-to-shell command channel, the part that is the same on every backend: the per-run key,
// the naming of commands, the grant tables and the decision on each request. The backends carry
// requests from pages to decide() and its answer back; nothing here touches a window.
//
// With the program's permissions every request is refused: pages reach the program only through
// navigation. Refusals change nothing and are not logged.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"

namespace velk::shell::channel {

// Command names: "<family>::<command>" for the shell's command families ("window::close",
// "opener::open_url"); a name without "::" is an application command.
inline constexpr std::string_view FAMILY_SEPARATOR = "::";

// The shell's command families; the URL opener adds "opener".
inline constexpr std::string_view FAMILIES[] = {
    "app", "event", "image", "menu", "path", "resources", "tray", "webview", "window", "opener"};

// The URL opener's one command, sent by its page script.
inline constexpr std::string_view OPENER_OPEN = "opener::open_url";

// The shell's own request for the data of one of its streaming channels. It passes without a
// permission check; this shell has no streaming channel, so it answers with no data.
inline constexpr std::string_view CHANNEL_DATA = "__channel_data";

// The page-side entry point that the shell's own page scripts call: (name, args) -> Promise.
inline constexpr std::string_view PAGE_ENTRY = "__velkarithe_invoke";

// The per-run key: 32 bytes from the operating system's CSPRNG, as 64 lower-case hex digits.
inline constexpr std::size_t KEY_BYTES = 32;
[[nodiscard]] result<std::string> new_key();

enum class origin_kind { local, remote };

// One entry of a grant table: a command allowed (or denied) for a window, a web view and a kind of
// page. Empty label: any.
struct grant {
  std::string_view command;
  std::string_view window;
  std::string_view webview;
  origin_kind origin = origin_kind::remote;
};

// The resolved grants. The program grants nothing, so every table is empty.
struct grant_tables {
  std::span<const grant> allow;
  std::span<const grant> deny;
};
inline constexpr grant_tables NO_GRANTS{};

struct request {
  std::string_view command;   // the full name as sent
  std::string_view key;       // the key the page sent
  std::string_view page_url;  // the address of the requesting page, as the shell knows it
  std::string_view window;    // label of the window that sent it
  std::string_view webview;   // label of its web view
};

struct outcome {
  enum class kind { resolve, reject } what = kind::reject;
  std::string message;  // the rejection message

  friend bool operator==(const outcome&, const outcome&) = default;
};

// The answer to one request, in this order: the key; the shell's channel-data request; local or
// remote page; a family command against the grants ("Command <name> not allowed by ACL", checked
// before the family is looked up); any other name ("Command <name> not found").
[[nodiscard]] outcome decide(const request& req, std::string_view run_key,
                             const grant_tables& grants = NO_GRANTS);

// A request with a missing or wrong key gets this message, before any other check.
inline constexpr std::string_view KEY_REFUSED =
    "Command refused: the channel key is missing or wrong";

// Does the address belong to the shell's local origin?
[[nodiscard]] origin_kind origin_of(std::string_view page_url);

// The URL opener's page script, for every top-frame document: a bubbling click listener on window
// that drops Ctrl/Shift-clicks and links meant for a new tab, and sends OPENER_OPEN for them.
[[nodiscard]] std::string_view opener_page_script();

}  // namespace velk::shell::channel
