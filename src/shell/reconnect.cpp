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

bool server_unreachable(std::int32_t web_error_status) {
  // COREWEBVIEW2_WEB_ERROR_STATUS: the five certificate errors (1 to 5), SERVER_UNREACHABLE (6),
  // TIMEOUT (7), ERROR_HTTP_INVALID_SERVER_RESPONSE (8), CONNECTION_RESET (10), DISCONNECTED (11),
  // CANNOT_CONNECT (12) and HOST_NAME_NOT_RESOLVED (13). Not UNKNOWN (0), CONNECTION_ABORTED (9),
  // OPERATION_CANCELED (14) or anything after.
  constexpr std::int32_t FIRST_CERTIFICATE = 1;
  constexpr std::int32_t INVALID_SERVER_RESPONSE = 8;
  constexpr std::int32_t CONNECTION_RESET = 10;
  constexpr std::int32_t HOST_NAME_NOT_RESOLVED = 13;
  return (web_error_status >= FIRST_CERTIFICATE && web_error_status <= INVALID_SERVER_RESPONSE) ||
         (web_error_status >= CONNECTION_RESET && web_error_status <= HOST_NAME_NOT_RESOLVED);
}

retry_schedule::clock::time_point retry_schedule::failed(clock::time_point now) {
  if (loaded_at_ && now - *loaded_at_ >= SETTLED) {
    step_ = 0;
  }
  loaded_at_.reset();
  if (next_ && *next_ > now) {
    return *next_;
  }
  next_ = now + DELAYS[step_];
  step_ = std::min(step_ + 1, DELAYS.size() - 1);
  return *next_;
}

void retry_schedule::loaded(clock::time_point now) {
  loaded_at_ = now;
  next_.reset();
}

}  // namespace velk::shell
