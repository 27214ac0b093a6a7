// When a page of the game server cannot be loaded because the server cannot be reached, the window
// shows a notice in its place and tries the address again by itself. This is the engine-free part:
// which of each engine's load errors are the server's, and when to try again.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace velk::shell {

// A failed main-frame document load as WebKitGTK reports it: the GError's domain, as its quark's
// text, and code. A `load-failed-with-tls-errors` is reported as the TLS domain's bad-certificate
// error.
struct webkit_load_error {
  std::string_view domain;
  int code = 0;
};

// The domains and codes that the table below names, as GLib and WebKitGTK number them (the GTK
// backend checks these against the headers).
namespace webkit_error {
inline constexpr std::string_view IO_DOMAIN = "g-io-error-quark";
inline constexpr std::string_view TLS_DOMAIN = "g-tls-error-quark";
inline constexpr std::string_view NETWORK_DOMAIN = "WebKitNetworkError";
inline constexpr std::string_view POLICY_DOMAIN = "WebKitPolicyError";
inline constexpr std::string_view PLUGIN_DOMAIN = "WebKitPluginError";

// GIOErrorEnum
inline constexpr int IO_CANCELLED = 19;
// GTlsError
inline constexpr int TLS_BAD_CERTIFICATE = 2;
// WebKitNetworkError
inline constexpr int NETWORK_CANCELLED = 302;
// WebKitPolicyError; the content rule list's block has no name in the header.
inline constexpr int POLICY_INTERRUPTED_BY_POLICY_CHANGE = 102;
inline constexpr int POLICY_BLOCKED_BY_CONTENT_RULES = 104;
// WebKitPluginError
inline constexpr int PLUGIN_WILL_HANDLE_LOAD = 204;
}  // namespace webkit_error

// The few ways a main-frame document load fails that are not the server's: the player or the
// program ended it, or the engine took the answer elsewhere. Each row says why.
struct webkit_not_the_server {
  std::string_view domain;
  int code = 0;
  std::string_view reason;
};

inline constexpr std::array WEBKIT_NOT_THE_SERVER{
    webkit_not_the_server{webkit_error::NETWORK_DOMAIN, webkit_error::NETWORK_CANCELLED,
                          "cancelled: a newer navigation took its place, or the load was stopped"},
    webkit_not_the_server{webkit_error::IO_DOMAIN, webkit_error::IO_CANCELLED,
                          "cancelled below the engine, for the same reasons"},
    webkit_not_the_server{
        webkit_error::POLICY_DOMAIN, webkit_error::POLICY_INTERRUPTED_BY_POLICY_CHANGE,
        "a policy decision ended it: the answer became a download, or was ignored"},
    webkit_not_the_server{webkit_error::POLICY_DOMAIN,
                          webkit_error::POLICY_BLOCKED_BY_CONTENT_RULES,
                          "our own content rule list blocked it; the navigation guard decides"},
    webkit_not_the_server{webkit_error::PLUGIN_DOMAIN, webkit_error::PLUGIN_WILL_HANDLE_LOAD,
                          "the engine shows the answer itself, as a media document"},
};

// Why a failed main-frame document load is not the server's, or nothing when it is. Every failure
// the table does not name is the server's (refused, reset or closed connections, an answer that is
// no HTTP, names that do not resolve, the engine's time-out, an unreachable network, every TLS
// failure, and whatever a later engine adds), so a new error falls on the side that retries.
[[nodiscard]] std::optional<std::string_view> not_the_server(const webkit_load_error& failure);

// Whether a failed main-frame document load is the server's: the window shows the notice and
// tries the address again.
[[nodiscard]] bool server_unreachable(const webkit_load_error& failure);

// A failed main-frame document load as WebView2 reports it (a NavigationCompleted whose IsSuccess
// is false).
struct webview2_load_failure {
  std::int32_t web_error_status = 0;  // COREWEBVIEW2_WEB_ERROR_STATUS
  int http_status = 0;                // the HTTP status of an answer that came; 0: none came
  bool became_download = false;       // the navigation turned into a download
};

// The few outcomes of a failed game page load that are not the server's, each with its reason.
// Every other failure is the server's, a status a later engine adds included.
struct webview2_not_the_server {
  std::string_view reason;
  bool (*matches)(const webview2_load_failure& failure);
};
extern const std::array<webview2_not_the_server, 3> WEBVIEW2_NOT_THE_SERVER;

// Why a failed load is not the server's (a row's reason), or nothing when it is.
[[nodiscard]] std::optional<std::string_view> not_the_server(const webview2_load_failure& failure);
[[nodiscard]] bool server_unreachable(const webview2_load_failure& failure);

// How long a main-frame document load may go without an answer before the shell stops it; for a
// game page that counts as the server's time-out. WebKitGTK does not give up by itself on a server
// that accepts the connection and then says nothing (it still waited after 380 s). The engine does
// not say which address a load is for until it fails, so a load of any other page is stopped too,
// and the window stays where it was.
inline constexpr std::chrono::seconds ANSWER_TIMEOUT{30};

// When the window tries a failed address again: 2, 4, 8, 16 and 30 seconds after a failure, then
// every 30 seconds. Tries never come faster than that however the failures arrive; the schedule
// starts again only once a page has come in and stayed up for 30 seconds.
class retry_schedule {
 public:
  using clock = std::chrono::steady_clock;

  static constexpr std::array<clock::duration, 5> DELAYS{
      std::chrono::seconds(2), std::chrono::seconds(4), std::chrono::seconds(8),
      std::chrono::seconds(16), std::chrono::seconds(30)};
  static constexpr clock::duration SETTLED = std::chrono::seconds(30);

  // A load of the address failed at `now`: when to try it next. A failure that comes while a try is
  // still ahead (the player's own try, say) keeps that try where it is.
  [[nodiscard]] clock::time_point failed(clock::time_point now);

  // A page came in at `now`: no try is ahead any more.
  void loaded(clock::time_point now);

 private:
  std::size_t step_ = 0;
  std::optional<clock::time_point> loaded_at_;
  std::optional<clock::time_point> next_;
};

}  // namespace velk::shell
