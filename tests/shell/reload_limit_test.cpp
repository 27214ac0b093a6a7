/*
 * Checks the brake on reloading a page whose process keeps ending. Each may_reload call both
 * records an ending at the given time and answers whether a reload is allowed, so the order and
 * number of calls matter and each row needs its own object. The times are made up; no test waits.
 */
#include "shell/reload_limit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace {

using std::chrono::seconds;
using velk::shell::reload_limit;

struct row {
  const char* name;
  std::vector<int> endings;  // seconds after start
  std::vector<bool> reloads;
};

// The third ending is refused when the first is less than 30 s old: 0, 15, 29 stops, but 0, 15, 30
// does not. In the last row the ending at 0 no longer counts at 45 s, but those at 20 and 40 do.
TEST(reload_limit, third_ending_within_thirty_seconds_stops) {
  const row rows[] = {
      {"one", {0}, {true}},
      {"three quick", {0, 1, 2}, {true, true, false}},
      {"three within 30 s", {0, 15, 29}, {true, true, false}},
      {"first older than 30 s", {0, 15, 30}, {true, true, true}},
      {"spread out", {0, 20, 40, 60, 80}, {true, true, true, true, true}},
      {"stops again later", {0, 20, 40, 45}, {true, true, true, false}},
  };
  for (const auto& r : rows) {
    reload_limit limit;
    const auto start = reload_limit::clock::time_point{} + seconds(1000);
    std::vector<bool> got;
    for (const int at : r.endings) {
      got.push_back(limit.may_reload(start + seconds(at)));
    }
    EXPECT_EQ(got, r.reloads) << r.name;
  }
}

TEST(reload_limit, forget_starts_over) {
  reload_limit limit;
  const auto start = reload_limit::clock::time_point{} + seconds(1000);
  EXPECT_TRUE(limit.may_reload(start));
  EXPECT_TRUE(limit.may_reload(start + seconds(1)));
  EXPECT_FALSE(limit.may_reload(start + seconds(2)));
  // Without this call, the ending at 3 s would be the fourth within 30 s.
  limit.forget();
  EXPECT_TRUE(limit.may_reload(start + seconds(3)));
  EXPECT_TRUE(limit.may_reload(start + seconds(4)));
  EXPECT_FALSE(limit.may_reload(start + seconds(5)));
}

}  // namespace
