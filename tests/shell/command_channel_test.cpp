// The command channel's decisions as a table: with the program's empty grants every command request
// is refused, each with its message.
#include "shell/command_channel.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

namespace {

namespace channel = velk::shell::channel;
using channel::outcome;

// A fixed run key lets the table hold near misses: one row drops its first digit and another
// changes that digit from 0 to 1.
constexpr std::string_view KEY = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
// The two pages differ in origin: this one counts as remote and the start page as local, which
// matters once a grant names a kind of origin.
constexpr std::string_view GAME_PAGE = "http://127.0.0.1:47831/";
constexpr std::string_view START_PAGE = "velkarithe-app://velkarithe.localhost/index.html";

outcome reject(std::string_view text) {
  return {outcome::kind::reject, std::string(text)};
}

// The checks run in a fixed order: the key, then the internal request's name, then whether the
// command contains a double colon. With one, the refusal speaks of the ACL; without one, the
// command is not found. So window:close with its single colon is not found, while a bare :: is
// still refused by the ACL. The __channel_data2 row shows that the internal name must match in
// full and not just as a prefix.
TEST(command_channel, decisions_table) {
  struct row {
    std::string_view command;
    std::string_view key;
    std::string_view page;
    outcome expected;
  };
  const row rows[] = {
      // The key comes first: nothing else is looked at without it.
      {"window::close", "", GAME_PAGE, reject(channel::KEY_REFUSED)},
      {"window::close", KEY.substr(1), GAME_PAGE, reject(channel::KEY_REFUSED)},
      {"window::close", "1123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef",
       GAME_PAGE, reject(channel::KEY_REFUSED)},
      {"__channel_data", "", START_PAGE, reject(channel::KEY_REFUSED)},
      {"nothing", "x", START_PAGE, reject(channel::KEY_REFUSED)},
      // The shell's internal channel-data request passes without a permission check.
      {"__channel_data", KEY, GAME_PAGE, {outcome::kind::resolve, ""}},
      {"__channel_data", KEY, START_PAGE, {outcome::kind::resolve, ""}},
      // Family commands, from the start page and from a game page alike.
      {"window::close", KEY, START_PAGE, reject("Command window::close not allowed by ACL")},
      {"window::close", KEY, GAME_PAGE, reject("Command window::close not allowed by ACL")},
      {"webview::print", KEY, GAME_PAGE, reject("Command webview::print not allowed by ACL")},
      {"event::emit", KEY, GAME_PAGE, reject("Command event::emit not allowed by ACL")},
      {"path::resolve", KEY, GAME_PAGE, reject("Command path::resolve not allowed by ACL")},
      {"menu::new", KEY, GAME_PAGE, reject("Command menu::new not allowed by ACL")},
      {"tray::new", KEY, GAME_PAGE, reject("Command tray::new not allowed by ACL")},
      {"image::from_bytes", KEY, GAME_PAGE, reject("Command image::from_bytes not allowed by ACL")},
      {"resources::close", KEY, GAME_PAGE, reject("Command resources::close not allowed by ACL")},
      {"app::version", KEY, START_PAGE, reject("Command app::version not allowed by ACL")},
      {"opener::open_url", KEY, GAME_PAGE, reject("Command opener::open_url not allowed by ACL")},
      {"opener::open_url", KEY, START_PAGE, reject("Command opener::open_url not allowed by ACL")},
      // An unknown family gets the same message, not "not found".
      {"nosuchfamily::x", KEY, GAME_PAGE, reject("Command nosuchfamily::x not allowed by ACL")},
      {"::", KEY, GAME_PAGE, reject("Command :: not allowed by ACL")},
      // No family prefix: an application command, and the program has none.
      {"greet", KEY, GAME_PAGE, reject("Command greet not found")},
      {"greet", KEY, START_PAGE, reject("Command greet not found")},
      {"", KEY, GAME_PAGE, reject("Command  not found")},
      {"window:close", KEY, GAME_PAGE, reject("Command window:close not found")},
      {"__channel_data2", KEY, GAME_PAGE, reject("Command __channel_data2 not found")},
  };
  for (const row& r : rows) {
    // The last two fields are the same in every row, so the outcome turns on the command, the key
    // and the page alone.
    const channel::request req{r.command, r.key, r.page, "main", "main"};
    EXPECT_EQ(channel::decide(req, KEY), r.expected) << r.command << " / " << r.key;
  }
}

// Walks the channel's own list of families, so a family added there is covered without a change
// here. The part after the double colon is arbitrary, because with no grants the refusal does not
// depend on it.
TEST(command_channel, every_family_is_refused_by_acl) {
  for (const std::string_view family : channel::FAMILIES) {
    const std::string name = std::string(family) + "::anything";
    const channel::request req{name, KEY, GAME_PAGE, "main", "main"};
    EXPECT_EQ(channel::decide(req, KEY), reject("Command " + name + " not allowed by ACL"));
  }
}

// Uses the one request that would pass with a proper key. The request's key and the run key are
// equal here, so a plain compare would let it through; decide must refuse when there is no run key
// to compare with.
TEST(command_channel, without_a_run_key_nothing_passes) {
  const channel::request req{"__channel_data", "", GAME_PAGE, "main", "main"};
  EXPECT_EQ(channel::decide(req, ""), reject(channel::KEY_REFUSED));
}

// The host decides, not the scheme: velkarithe.localhost is local under the app's own scheme and
// under http alike. It has to match in full, so a longer host that merely begins with it is
// remote, and so is text that does not parse as an address.
TEST(command_channel, origin_kind_table) {
  struct row {
    std::string_view page;
    channel::origin_kind kind;
  };
  constexpr row ROWS[] = {
      {"velkarithe-app://velkarithe.localhost/index.html", channel::origin_kind::local},
      {"http://velkarithe.localhost/", channel::origin_kind::local},
      {"http://127.0.0.1:47831/", channel::origin_kind::remote},
      {"https://velkarithe.localhost.evil.example/", channel::origin_kind::remote},
      {"not a url", channel::origin_kind::remote},
      {"", channel::origin_kind::remote},
  };
  for (const auto& r : ROWS) {
    EXPECT_EQ(channel::origin_of(r.page), r.kind) << r.page;
  }
}

// A grant would let a command through the ACL check; the tables are what decide.
TEST(command_channel, a_grant_is_what_would_pass_the_acl) {
  // The grant covers one command from remote pages only, which lets the same table serve for a
  // request that matches and one that does not.
  static constexpr channel::grant ALLOW[] = {
      {"window::close", "main", "", channel::origin_kind::remote}};
  const channel::grant_tables grants{ALLOW, {}};
  const channel::request req{"window::close", KEY, GAME_PAGE, "main", "main"};
  // Checks only that the ACL refusal is gone. What the outcome is instead is left open here, so
  // this is no proof that the command is carried out.
  EXPECT_NE(channel::decide(req, KEY, grants).message, "Command window::close not allowed by ACL");
  // Same command and key, but the start page is a local origin, so a grant for remote pages does
  // not reach it.
  const channel::request local{"window::close", KEY, START_PAGE, "main", "main"};
  EXPECT_EQ(channel::decide(local, KEY, grants).message,
            "Command window::close not allowed by ACL");
  // The same grant sits in both tables, first as allowed and then as denied, and the denial wins.
  const channel::grant_tables denied{ALLOW, ALLOW};
  EXPECT_EQ(channel::decide(req, KEY, denied).message, "Command window::close not allowed by ACL");
}

// Each byte is written as two lowercase hex digits, hence a length of twice KEY_BYTES. Upper case
// would fail the digit check.
TEST(command_channel, keys_are_fresh_hex) {
  std::set<std::string> seen;
  for (int i = 0; i < 64; ++i) {
    auto key = channel::new_key();
    // new_key returns an optional, so the test must stop here when there is no key, before the
    // lines below dereference it.
    ASSERT_TRUE(key.has_value());
    ASSERT_EQ(key->size(), 2 * channel::KEY_BYTES);
    EXPECT_EQ(key->find_first_not_of("0123456789abcdef"), std::string::npos);
    // The second part of insert's result is false when the value was already in the set, so any
    // repeat among the 64 keys fails.
    EXPECT_TRUE(seen.insert(*key).second);
  }
}

}  // namespace
