#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "shell/backend.h"
#include "url/url.h"

namespace {

using velk::shell::navigation_decision;
using velk::shell::navigation_verdict;
namespace url = velk::url;

// With none the window's on_navigation stays unset; the other values choose the verdict that the
// test's callback returns.
enum class callback { none, allows, cancels, cancels_and_opens };

struct row {
  const char* name;
  callback judge;
  const char* address;  // nullptr: one the parser rejects
  bool goes_ahead;
  bool asked;          // the callback was asked
  bool opening_asked;  // the caller was asked whether the opening may go ahead
};

// The window keeps https://game.test; the callback is asked about everything else.
const std::vector<row> ROWS = {
    {"no callback, an address the parser rejects", callback::none, nullptr, true, false, false},
    {"no callback, a foreign address", callback::none, "https://else.test/", true, false, false},
    {"an address the parser rejects", callback::allows, nullptr, false, false, false},
    {"the window's own address", callback::cancels, "https://game.test/lobby", true, false, false},
    {"a foreign address allowed", callback::allows, "https://else.test/", true, true, false},
    {"a foreign address refused", callback::cancels, "https://else.test/", false, true, false},
    {"a foreign address for the browser", callback::cancels_and_opens, "https://else.test/", false,
     true, true},
};

// Without a callback everything goes ahead, even an address that does not parse. Once there is
// one, such an address is stopped without asking, since the callback takes a parsed url and there
// is none to give it.
TEST(carry_out_navigation, table) {
  for (const row& r : ROWS) {
    velk::shell::detail::window_common window;
    window.scope = {{.scheme = "https", .host = "game.test"}};
    int asked = 0;
    if (r.judge != callback::none) {
      window.on_navigation = [&asked, judge = r.judge](const url::url& target) {
        ++asked;
        if (judge == callback::allows) {
          return navigation_verdict{navigation_decision::allow, std::nullopt};
        }
        return navigation_verdict{navigation_decision::cancel,
                                  judge == callback::cancels_and_opens
                                      ? std::optional<std::string>(target.href())
                                      : std::nullopt};
      };
    }
    int opening_asked = 0;
    // Counts the question and answers no, so the row that gets this far does not have its address
    // opened during the test.
    const auto may_open = [&opening_asked] {
      ++opening_asked;
      return false;
    };
    const auto parsed = r.address != nullptr ? url::parse(r.address) : url::parse("not a url");
    // Guards the table itself: a mistyped address that fails to parse would otherwise quietly test
    // the rejected case instead.
    ASSERT_EQ(r.address != nullptr, static_cast<bool>(parsed)) << r.name;
    EXPECT_EQ(
        velk::shell::detail::carry_out_navigation(window, parsed ? &*parsed : nullptr, may_open),
        r.goes_ahead)
        << r.name;
    // The counts are compared exactly, so asking the callback twice for one navigation fails as
    // well.
    EXPECT_EQ(asked, r.asked ? 1 : 0) << r.name;
    EXPECT_EQ(opening_asked, r.opening_asked ? 1 : 0) << r.name;
  }
}

}  // namespace
