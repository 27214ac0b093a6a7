#include "shell/new_window.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace {

struct row {
  std::string_view requested;
  bool by_user;
  std::optional<std::string> opened;
};

// Only the user's click on a web address opens anything, and then the address as parsed.
TEST(new_window, table) {
  const row rows[] = {
      {"https://example.com/a b", true, "https://example.com/a%20b"},
      {"http://example.com/", true, "http://example.com/"},
      {"HTTP://Example.COM", true, "http://example.com/"},
      {"https://example.com/form?q=1#part", true, "https://example.com/form?q=1#part"},
      {"http://127.0.0.1:47831/play", true, "http://127.0.0.1:47831/play"},
      {"https://example.com/", false, std::nullopt},  // no click: a script or a timer
      {"http://example.com/", false, std::nullopt},
      {"mailto:x@example.com", true, std::nullopt},
      {"javascript:alert(1)", true, std::nullopt},
      {"velkarithe://auth?code=1", true, std::nullopt},
      {"file:///C:/Windows/", true, std::nullopt},
      {"about:blank", true, std::nullopt},
      {"data:text/html,hi", true, std::nullopt},
      {"not a url", true, std::nullopt},
      {"", true, std::nullopt},
  };
  for (const row& r : rows) {
    EXPECT_EQ(velk::shell::new_window_address(r.requested, r.by_user), r.opened)
        << r.requested << " by user " << r.by_user;
  }
}

}  // namespace
