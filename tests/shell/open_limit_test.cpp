#include "shell/open_limit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace {

using velk::shell::open_limit;
using namespace std::chrono_literals;

struct row {
  const char* name;
  std::vector<std::chrono::milliseconds> times;  // since an arbitrary start
  std::vector<bool> admitted;
};

// Openings asked for at the given times, and which of them go ahead.
const std::vector<row> ROWS = {
    {"three at once", {0ms, 0ms, 0ms}, {true, true, true}},
    {"a flood at once", {0ms, 0ms, 0ms, 0ms, 0ms, 0ms}, {true, true, true, false, false, false}},
    {"the fourth waits for the first to age",
     {0ms, 10ms, 20ms, 1999ms, 2000ms, 2009ms, 2010ms},
     {true, true, true, false, true, false, true}},
    {"a steady trickle",
     {0ms, 700ms, 1400ms, 2100ms, 2800ms, 3500ms},
     {true, true, true, true, true, true}},
    {"dropped ones do not count",
     {0ms, 1ms, 2ms, 3ms, 1000ms, 1999ms, 2000ms, 2001ms, 2002ms, 2003ms},
     {true, true, true, false, false, false, true, true, true, false}},
    {"after a long pause",
     {0ms, 0ms, 0ms, 60s, 60s, 60s, 60s},
     {true, true, true, true, true, true, false}},
};

TEST(open_limit, table) {
  const open_limit::clock::time_point start{std::chrono::hours(1)};
  for (const row& r : ROWS) {
    ASSERT_EQ(r.times.size(), r.admitted.size()) << r.name;
    open_limit limit;
    for (std::size_t i = 0; i < r.times.size(); ++i) {
      EXPECT_EQ(limit.admit(start + r.times[i]), r.admitted[i]) << r.name << ", opening " << i;
    }
  }
}

}  // namespace
