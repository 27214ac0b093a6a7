#include "main/deep_link.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/handover.h"
#include "platform/utf16.h"
#include "velk/manifest_config.h"

namespace {

using velk::app::deep_link_target;
using velk::app::find_deep_link;

const std::string SERVER(velk::config::SERVER);

struct lookup_row {
  std::vector<std::string> args;
  std::optional<std::string> found;
};

TEST(deep_link_find, first_argument_with_the_prefix) {
  const lookup_row rows[] = {
      {{"/opt/velkarithe"}, std::nullopt},
      {{}, std::nullopt},
      {{"/opt/velkarithe", "velkarithe://auth?a=1"}, "velkarithe://auth?a=1"},
      // The program path is an argument like any other.
      {{"velkarithe://auth?p", "velkarithe://auth?q"}, "velkarithe://auth?p"},
      // Only the first counts, even when only the second is acted on.
      {{"/opt/velkarithe", "velkarithe://store?x", "velkarithe://auth?y"}, "velkarithe://store?x"},
      {{"/opt/velkarithe", "--", "velkarithe://auth"}, "velkarithe://auth"},
      {{"/opt/velkarithe", "VELKARITHE://auth?a"}, std::nullopt},
      {{"/opt/velkarithe", "Velkarithe://auth?a"}, std::nullopt},
      {{"/opt/velkarithe", "velkarithe:auth?a"}, std::nullopt},
      {{"/opt/velkarithe", "velkarithe:/auth?a"}, std::nullopt},
      {{"/opt/velkarithe", " velkarithe://auth?a"}, std::nullopt},
      {{"/opt/velkarithe", "velkarithe://"}, "velkarithe://"},
      // Not well-formed UTF-8: never a deep link, so the next one counts. Raw bytes as the Linux
      // reader keeps them, and a lone surrogate as the Windows reader keeps it.
      {{"/opt/velkarithe", "velkarithe://auth?\xff", "velkarithe://auth?ok"},
       "velkarithe://auth?ok"},
      {{"/opt/velkarithe", "velkarithe://auth?\xed\xa0\x80"}, std::nullopt},
      {{"/opt/velkarithe", "velkarithe://auth?x\xed\xb0\x80", "velkarithe://auth?ok"},
       "velkarithe://auth?ok"},
      {{"/opt/velkarithe", "velkarithe://auth?\xc0\xaf"}, std::nullopt},
      {{"/opt/velkarithe", "velkarithe://auth?caf\xc3\xa9"}, "velkarithe://auth?caf\xc3\xa9"},
  };
  for (const lookup_row& row : rows) {
    EXPECT_EQ(find_deep_link(row.args), row.found)
        << (row.args.empty() ? "(none)" : row.args.back());
  }
}

// What the Windows reader makes of a command line with a lone surrogate, on the first launch and
// after the hand-over: the argument is skipped and a later link counts.
TEST(deep_link_find, arguments_that_were_not_text_are_skipped_after_the_hand_over) {
  const std::u16string lone = std::u16string(u"velkarithe://auth?x=") + char16_t{0xD800};
  const std::vector<std::string> first = {"C:\\v.exe", velk::platform::to_utf8_keeping_errors(lone),
                                          "velkarithe://auth?ok", "velkarithe://auth?later"};
  EXPECT_EQ(find_deep_link(first), "velkarithe://auth?ok");
  const std::vector<std::string> raw = {"/opt/velkarithe", "velkarithe://auth?x\xc3(",
                                        "velkarithe://auth?ok"};
  for (const auto& args : {first, raw}) {
    const auto encoded = velk::platform::encode_handover({args, "C:\\"});
    ASSERT_TRUE(encoded.has_value());
    const auto decoded = velk::platform::decode_handover(*encoded);
    ASSERT_TRUE(decoded.has_value()) << decoded.error_message();
    EXPECT_EQ(decoded->args, args);
    EXPECT_EQ(find_deep_link(decoded->args), "velkarithe://auth?ok");
  }
  // Without the second link nothing is found.
  EXPECT_EQ(find_deep_link(std::vector<std::string>{"C:\\v.exe", first[1]}), std::nullopt);
}

struct target_row {
  std::string link;
  std::optional<std::string> href;  // nothing: no navigation
};

TEST(deep_link_target, game_server_root_with_the_query) {
  const target_row rows[] = {
      {"velkarithe://auth?code=abc&state=1", SERVER + "/?code=abc&state=1"},
      // Exactly the acted-on prefix: the root with an empty query.
      {"velkarithe://auth", SERVER + "/?"},
      {"velkarithe://auth?", SERVER + "/?"},
      // No delimiter is needed after "auth".
      {"velkarithe://authorize?x=1", SERVER + "/?x=1"},
      {"velkarithe://auth/callback/deep?x=1", SERVER + "/?x=1"},
      {"velkarithe://auth/path/only", SERVER + "/?"},
      {"velkarithe://auth?a=1?b=2", SERVER + "/?a=1?b=2"},
      {"velkarithe://auth?a=1#frag", SERVER + "/?a=1#frag"},
      {"velkarithe://auth?a=1#x#y", SERVER + "/?a=1#x#y"},
      {"velkarithe://auth#before?a=1", SERVER + "/?a=1"},
      {"velkarithe://auth#only", SERVER + "/?"},
      {"velkarithe://auth?a=%20b&c=%zz", SERVER + "/?a=%20b&c=%zz"},
      {"velkarithe://auth?a b", SERVER + "/?a%20b"},
      {"velkarithe://auth?q=\"x\"", SERVER + "/?q=%22x%22"},
      {"velkarithe://auth?q=<script>", SERVER + "/?q=%3Cscript%3E"},
      {"velkarithe://auth?q='x'", SERVER + "/?q=%27x%27"},
      {"velkarithe://auth?x --gtk-module=evil", SERVER + "/?x%20--gtk-module=evil"},
      {"velkarithe://auth?caf\xc3\xa9", SERVER + "/?caf%C3%A9"},
      // Tabs and newlines are stripped by the parser, as engines do.
      {"velkarithe://auth?a\tb\nc", SERVER + "/?abc"},
      // Other words of the scheme are recognised and ignored.
      {"velkarithe://store?item=1", std::nullopt},
      {"velkarithe://Auth?x=1", std::nullopt},
      {"velkarithe://AUTH?x=1", std::nullopt},
      {"velkarithe://", std::nullopt},
      {"velkarithe://aut?x=1", std::nullopt},
      {"VELKARITHE://auth?x=1", std::nullopt},
  };
  for (const target_row& row : rows) {
    const auto to = deep_link_target(row.link);
    ASSERT_EQ(to.has_value(), row.href.has_value()) << row.link;
    if (to) {
      EXPECT_EQ(to->href(), *row.href) << row.link;
      EXPECT_EQ(to->origin().serialize(), SERVER) << row.link;
    }
  }
}

// Records the requests a second launch makes, in order.
struct fake_window {
  std::vector<std::string>* log;
  velk::result<void> navigate(const velk::url::url& to) {
    log->push_back("navigate " + to.href());
    return {};
  }
  velk::result<void> restore() {
    log->push_back("restore");
    return velk::error{"refused"};  // a refusal changes nothing that follows
  }
  velk::result<void> focus() {
    log->push_back("focus");
    return {};
  }
};

struct fake_app {
  bool has_main = true;
  std::vector<std::string> log;
  std::optional<fake_window> find_window(std::string_view label) {
    log.push_back("find " + std::string(label));
    if (!has_main) {
      return std::nullopt;
    }
    return fake_window{&log};
  }
};

struct handover_row {
  std::vector<std::string> args;
  bool has_main;
  std::vector<std::string> log;
};

TEST(deep_link_second_launch, navigate_then_restore_then_focus) {
  const handover_row rows[] = {
      {{"/opt/velkarithe", "velkarithe://auth?code=1"},
       true,
       {"find main", "navigate " + SERVER + "/?code=1", "restore", "focus"}},
      {{"/opt/velkarithe"}, true, {"find main", "restore", "focus"}},
      {{}, true, {"find main", "restore", "focus"}},
      {{"/opt/velkarithe", "velkarithe://store?x"}, true, {"find main", "restore", "focus"}},
      {{"/opt/velkarithe", "velkarithe://store", "velkarithe://auth?y"},
       true,
       {"find main", "restore", "focus"}},
      {{"/opt/velkarithe", "velkarithe://auth?code=1"}, false, {"find main"}},
  };
  for (const handover_row& row : rows) {
    fake_app running{row.has_main, {}};
    velk::app::handle_second_launch(running, row.args);
    EXPECT_EQ(running.log, row.log);
  }
}

}  // namespace
