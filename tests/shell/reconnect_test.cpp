/*
 * Checks which failed page loads count as an unreachable server, and when the next try is planned
 * after such a failure. Two tables run the error values of two web engines through the overloads
 * of server_unreachable. The other tests drive retry_schedule with made-up times: failed(now)
 * returns the time of the next try, and loaded(now) tells the schedule that a page came in. What
 * failed returns depends on the calls before it, so each schedule test, and each row of a schedule
 * table, starts with a fresh object.
 */
#include "shell/reconnect.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string_view>
#include <vector>

namespace {

using std::chrono::seconds;
using velk::shell::retry_schedule;
using velk::shell::server_unreachable;
using velk::shell::webkit_load_error;

struct webkit_row {
  std::string_view what;
  // An error domain with a code. Neither decides alone: code 39 counts in g-io-error-quark but not
  // in soup-session-error-quark, and code 2 counts as a TLS error but not as a resolver error.
  webkit_load_error failure;
  bool counts;
};

TEST(reconnect, webkit_errors) {
  const webkit_row rows[] = {
      // Measured with the fixture game server: stopped, and resetting every connection.
      {"connection refused", {"g-io-error-quark", 39}, true},
      {"connection reset", {"g-io-error-quark", 44}, true},
      {"closed before an answer", {"g-io-error-quark", 34}, true},
      {"engine time-out", {"g-io-error-quark", 24}, true},
      {"host not found", {"g-io-error-quark", 28}, true},
      {"host unreachable", {"g-io-error-quark", 37}, true},
      {"network unreachable (offline)", {"g-io-error-quark", 38}, true},
      {"not connected", {"g-io-error-quark", 45}, true},
      {"name not resolved", {"g-resolver-error-quark", 0}, true},
      {"name lookup failed for now", {"g-resolver-error-quark", 1}, true},
      {"resolver internal error", {"g-resolver-error-quark", 2}, false},
      {"TLS handshake", {"g-tls-error-quark", 4}, true},
      {"load-failed-with-tls-errors", {"g-tls-error-quark", 2}, true},
      {"TLS misc", {"g-tls-error-quark", 1}, true},
      {"WebKit transport error", {"WebKitNetworkError", 300}, true},
      {"a newer navigation (cancelled)", {"WebKitNetworkError", 302}, false},
      {"GIO cancelled", {"g-io-error-quark", 19}, false},
      {"WebKit generic failure", {"WebKitNetworkError", 399}, false},
      {"unknown protocol", {"WebKitNetworkError", 301}, false},
      {"file does not exist", {"WebKitNetworkError", 303}, false},
      {"a download (policy change)", {"WebKitPolicyError", 102}, false},
      {"ignored by the policy", {"WebKitPolicyError", 103}, false},
      {"blocked by the rule list", {"WebKitPolicyError", 104}, false},
      {"cannot show the content", {"WebKitPolicyError", 100}, false},
      {"GIO failed", {"g-io-error-quark", 0}, false},
      {"GIO permission denied", {"g-io-error-quark", 14}, false},
      {"another domain, same code", {"soup-session-error-quark", 39}, false},
      {"no domain", {"", 39}, false},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(server_unreachable(r.failure), r.counts) << r.what;
  }
}

// The position in the list is the status value under test, so a row added, dropped or moved shifts
// the ones after it. CONNECTION_ABORTED, for example, is row 9 and must not count, while
// CONNECTION_RESET, row 10, must.
TEST(reconnect, webview2_errors) {
  // COREWEBVIEW2_WEB_ERROR_STATUS, in the header's order.
  const std::vector<std::pair<std::string_view, bool>> rows = {
      {"UNKNOWN (an HTTP error status among others)", false},
      {"CERTIFICATE_COMMON_NAME_IS_INCORRECT", true},
      {"CERTIFICATE_EXPIRED", true},
      {"CLIENT_CERTIFICATE_CONTAINS_ERRORS", true},
      {"CERTIFICATE_REVOKED", true},
      {"CERTIFICATE_IS_INVALID", true},
      {"SERVER_UNREACHABLE", true},
      {"TIMEOUT", true},
      {"ERROR_HTTP_INVALID_SERVER_RESPONSE", true},
      {"CONNECTION_ABORTED (a download)", false},
      {"CONNECTION_RESET", true},
      {"DISCONNECTED (offline)", true},
      {"CANNOT_CONNECT", true},
      {"HOST_NAME_NOT_RESOLVED", true},
      {"OPERATION_CANCELED", false},
      {"REDIRECT_FAILED", false},
      {"UNEXPECTED_ERROR", false},
      {"VALID_AUTHENTICATION_CREDENTIALS_REQUIRED", false},
      {"VALID_PROXY_AUTHENTICATION_REQUIRED", false},
  };
  for (std::size_t status = 0; status < rows.size(); ++status) {
    // The cast picks the overload that takes a plain status number, not the one for a WebKit
    // error.
    EXPECT_EQ(server_unreachable(static_cast<std::int32_t>(status)), rows[status].second)
        << rows[status].first;
  }
  // Values outside the list, below and above it, do not count as an unreachable server.
  EXPECT_FALSE(server_unreachable(std::int32_t{-1}));
  EXPECT_FALSE(server_unreachable(std::int32_t{1000}));
}

// A fixed point that differs from a default-constructed time_point. The tests add offsets to it
// and never read the real clock.
const auto START = retry_schedule::clock::time_point{} + seconds(1000);

// A server that stays away: each try fails at once, the next comes after the schedule's delay.
TEST(reconnect, schedule) {
  retry_schedule schedule;
  std::vector<int> tries;
  auto now = START;
  for (int i = 0; i < 8; ++i) {
    // The planned time becomes the time of the next failure, so the results add up the delays: 2,
    // 4, 8 and 16 s give 2, 6, 14 and 30, and from there each step is 30 s.
    now = schedule.failed(now);
    tries.push_back(static_cast<int>((now - START) / seconds(1)));
  }
  EXPECT_EQ(tries, (std::vector<int>{2, 6, 14, 30, 60, 90, 120, 150}));
}

struct event {
  int at;       // seconds after START
  bool loaded;  // a page came in; otherwise a load failed
};

struct schedule_row {
  std::string_view what;
  std::vector<event> events;
  // Loads add no entry here: seven events with three loads among them leave four times.
  std::vector<int> next;  // after each failure: seconds after START of the next try
};

// A delay counts from the failure, not from the planned try: a second failure at 62 s gives 62 + 4
// = 66. A failure before the planned time changes nothing. The last two rows fix the limit for
// starting again: up from 6 to 36 s is 30 s, so the delay is 2 s again (38), while up until 35 s
// is 29 s and the third delay, 8 s, follows (43).
TEST(reconnect, schedule_rows) {
  const schedule_row rows[] = {
      {"a failure that takes long (the engine's time-out)", {{0, false}, {62, false}}, {2, 66}},
      {"failures before the planned try keep it",
       {{0, false}, {1, false}, {1, false}, {2, false}},
       {2, 2, 2, 6}},
      {"the player's tries while down",
       {{0, false}, {2, false}, {3, false}, {5, false}},
       {2, 6, 6, 6}},
      {"a page that loads and fails again at once goes on with the schedule",
       {{0, false}, {2, true}, {2, false}, {6, true}, {7, false}, {15, true}, {15, false}},
       {2, 6, 15, 31}},
      {"a page up for 30 s starts the schedule again",
       {{0, false}, {2, false}, {6, true}, {36, false}},
       {2, 6, 38}},
      {"a page up for less does not", {{0, false}, {2, false}, {6, true}, {35, false}}, {2, 6, 43}},
  };
  for (const auto& r : rows) {
    retry_schedule schedule;
    std::vector<int> next;
    for (const auto& e : r.events) {
      if (e.loaded) {
        schedule.loaded(START + seconds(e.at));
      } else {
        next.push_back(
            static_cast<int>((schedule.failed(START + seconds(e.at)) - START) / seconds(1)));
      }
    }
    EXPECT_EQ(next, r.next) << r.what;
  }
}

// However the failures arrive (every 100 ms here, for an hour), the tries keep to the schedule: at
// 2, 6 and 14 s, then every 30 s from 30 s on.
TEST(reconnect, loop_bound) {
  retry_schedule schedule;
  std::vector<retry_schedule::clock::time_point> tries;
  auto planned = schedule.failed(START);
  for (auto now = START; now < START + seconds(3600); now += std::chrono::milliseconds(100)) {
    // The check comes before failed(now), because that call moves the plan on once it is due; the
    // other way round, a due try would not be seen.
    if (now >= planned) {
      tries.push_back(now);
    }
    planned = schedule.failed(now);
  }
  // Three early tries at 2, 6 and 14 s, then one at each multiple of 30 s from 30 to 3570 s, which
  // is 119: 122 in all.
  ASSERT_EQ(tries.size(), 3U + (3600 / 30 - 1));
  for (std::size_t i = 1; i < tries.size(); ++i) {
    const auto gap = tries[i] - tries[i - 1];
    // DELAYS[0] is the wait before the first try, so the gap between tries 0 and 1 is held against
    // DELAYS[1]. Past the end of the table the last delay goes on applying.
    EXPECT_GE(gap, retry_schedule::DELAYS[std::min(i, retry_schedule::DELAYS.size() - 1)]) << i;
  }
}

}  // namespace
