/*
 * Sorts failed page loads by cause and times the next try. Each engine has a table of failures
 * that are not the server's, whose first matching row gives the reason; a failure that matches no
 * row counts as an unreachable server. The retry schedule keeps its own state, moved by failed and
 * loaded.
 */
#include "shell/reconnect.h"

#include <algorithm>

namespace velk::shell {

std::optional<std::string_view> not_the_server(const webkit_load_error& failure) {
  for (const auto& row : WEBKIT_NOT_THE_SERVER) {
    if (row.domain == failure.domain && row.code == failure.code) {
      return row.reason;
    }
  }
  return std::nullopt;
}

bool server_unreachable(const webkit_load_error& failure) {
  return !not_the_server(failure).has_value();
}

// COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED
constexpr std::int32_t WEBVIEW2_OPERATION_CANCELED = 14;

const std::array<webview2_not_the_server, 3> WEBVIEW2_NOT_THE_SERVER{{
    {"cancelled: by the player, by the program (the navigation filter, a policy, the shell's own "
     "page) or by a newer navigation",
     [](const webview2_load_failure& f) {
       return f.web_error_status == WEBVIEW2_OPERATION_CANCELED;
     }},
    {"turned into a download: the page stays as it was",
     [](const webview2_load_failure& f) { return f.became_download; }},
    {"the server answered with an HTTP status: its own page is shown",
     [](const webview2_load_failure& f) { return f.http_status != 0; }},
}};

std::optional<std::string_view> not_the_server(const webview2_load_failure& failure) {
  for (const webview2_not_the_server& row : WEBVIEW2_NOT_THE_SERVER) {
    if (row.matches(failure)) {
      return row.reason;
    }
  }
  return std::nullopt;
}

bool server_unreachable(const webview2_load_failure& failure) {
  return !not_the_server(failure);
}

retry_schedule::clock::time_point retry_schedule::failed(clock::time_point now) {
  // Only a load that lasted at least SETTLED starts the delays over; a page that fails sooner goes
  // on from the step already reached.
  if (loaded_at_ && now - *loaded_at_ >= SETTLED) {
    step_ = 0;
  }
  loaded_at_.reset();
  // A try is still ahead, so another failure before it neither postpones it nor uses up a step.
  if (next_ && *next_ > now) {
    return *next_;
  }
  next_ = now + DELAYS[step_];
  // With three delays the step would go 0, 1, 2, 2: the last delay repeats and the index stays in
  // range.
  step_ = std::min(step_ + 1, DELAYS.size() - 1);
  return *next_;
}

void retry_schedule::loaded(clock::time_point now) {
  loaded_at_ = now;
  next_.reset();
}

}  // namespace velk::shell
