#include "shell/reconnect.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string_view>
#include <vector>

namespace {

using std::chrono::seconds;
using velk::shell::not_the_server;
using velk::shell::retry_schedule;
using velk::shell::server_unreachable;
using velk::shell::webkit_load_error;
using velk::shell::WEBKIT_NOT_THE_SERVER;
using velk::shell::webview2_load_failure;
using velk::shell::WEBVIEW2_NOT_THE_SERVER;

struct webkit_row {
  std::string_view what;
  webkit_load_error failure;
  bool servers;  // the notice and the tries
};

TEST(reconnect, webkit_errors) {
  const webkit_row rows[] = {
      // Not the server's: the player or the program ended the load, or the engine took the answer.
      {"a newer navigation, or stopped", {"WebKitNetworkError", 302}, false},
      {"cancelled below the engine", {"g-io-error-quark", 19}, false},
      {"a download, or a response the policy ignored", {"WebKitPolicyError", 102}, false},
      {"blocked by our own rule list", {"WebKitPolicyError", 104}, false},
      {"a media document the engine shows itself", {"WebKitPluginError", 204}, false},
      // Measured with the fixture game server: stopped, resetting, and answering with no HTTP.
      {"connection refused", {"g-io-error-quark", 39}, true},
      {"connection reset", {"g-io-error-quark", 44}, true},
      {"an answer that is no HTTP", {"soup-session-error-quark", 0}, true},
      // The rest of what a lost server can look like.
      {"closed before an answer", {"g-io-error-quark", 34}, true},
      {"engine time-out", {"g-io-error-quark", 24}, true},
      {"host not found", {"g-io-error-quark", 28}, true},
      {"network unreachable (offline)", {"g-io-error-quark", 38}, true},
      {"name not resolved", {"g-resolver-error-quark", 0}, true},
      {"resolver internal error", {"g-resolver-error-quark", 2}, true},
      {"TLS handshake", {"g-tls-error-quark", 4}, true},
      {"load-failed-with-tls-errors", {"g-tls-error-quark", 2}, true},
      {"WebKit transport error", {"WebKitNetworkError", 300}, true},
      {"WebKit generic failure", {"WebKitNetworkError", 399}, true},
      {"cannot show the content", {"WebKitPolicyError", 100}, true},
      {"GIO failed", {"g-io-error-quark", 0}, true},
      // Codes of the table's rows in other domains, and domains nobody knows yet.
      {"another domain, a cancel's code", {"soup-session-error-quark", 302}, true},
      {"the rule list's code in the network domain", {"WebKitNetworkError", 104}, true},
      {"GIO's code in a policy domain", {"WebKitPolicyError", 19}, true},
      {"a later engine's domain", {"WebKitFutureError", 1}, true},
      {"no domain", {"", 302}, true},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(server_unreachable(r.failure), r.servers) << r.what;
    EXPECT_EQ(not_the_server(r.failure).has_value(), !r.servers) << r.what;
  }
}

// Each row of the table says why, and names its failure once.
TEST(reconnect, webkit_table_reasons) {
  for (std::size_t i = 0; i < WEBKIT_NOT_THE_SERVER.size(); ++i) {
    const auto& row = WEBKIT_NOT_THE_SERVER[i];
    EXPECT_FALSE(row.reason.empty()) << row.domain << " " << row.code;
    EXPECT_EQ(not_the_server({row.domain, row.code}), row.reason) << row.domain << " " << row.code;
    for (std::size_t j = i + 1; j < WEBKIT_NOT_THE_SERVER.size(); ++j) {
      EXPECT_FALSE(row.domain == WEBKIT_NOT_THE_SERVER[j].domain &&
                   row.code == WEBKIT_NOT_THE_SERVER[j].code)
          << row.domain << " " << row.code;
    }
  }
}

TEST(reconnect, webview2_failures) {
  // Every COREWEBVIEW2_WEB_ERROR_STATUS, in the header's order, and ones a later engine may add:
  // the server's unless the navigation was cancelled.
  constexpr std::int32_t CANCELED = 14;
  for (std::int32_t status = -1; status <= 40; ++status) {
    EXPECT_EQ(server_unreachable(webview2_load_failure{status, 0, false}), status != CANCELED)
        << "status " << status;
  }
  struct row {
    std::string_view what;
    webview2_load_failure failure;
    bool servers;
  };
  const row rows[] = {
      {"UNKNOWN with no answer (a response that is no HTTP)", {0, 0, false}, true},
      {"CONNECTION_ABORTED", {9, 0, false}, true},
      {"REDIRECT_FAILED", {15, 0, false}, true},
      {"UNEXPECTED_ERROR", {16, 0, false}, true},
      {"VALID_PROXY_AUTHENTICATION_REQUIRED", {18, 0, false}, true},
      {"a certificate error", {1, 0, false}, true},
      {"OPERATION_CANCELED", {14, 0, false}, false},
      {"an HTTP error page (UNKNOWN with a 500)", {0, 500, false}, false},
      {"VALID_AUTHENTICATION_CREDENTIALS_REQUIRED with its 401", {17, 401, false}, false},
      {"a download (CONNECTION_ABORTED)", {9, 0, true}, false},
      {"a download that the answer's status reports", {9, 200, false}, false},
  };
  for (const row& r : rows) {
    EXPECT_EQ(server_unreachable(r.failure), r.servers) << r.what;
  }
  // Each row of the table names its reason, and is the one that matches its own case.
  EXPECT_EQ(not_the_server({14, 0, false}), WEBVIEW2_NOT_THE_SERVER[0].reason);
  EXPECT_EQ(not_the_server({9, 0, true}), WEBVIEW2_NOT_THE_SERVER[1].reason);
  EXPECT_EQ(not_the_server({0, 404, false}), WEBVIEW2_NOT_THE_SERVER[2].reason);
  for (const auto& r : WEBVIEW2_NOT_THE_SERVER) {
    EXPECT_FALSE(r.reason.empty());
  }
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
