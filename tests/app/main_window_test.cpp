/*
 * Checks the options that describe_main_window() returns for the main window: its label, first
 * page, title, user agent, colours and sizes. Title and user agent are built from the manifest's
 * values, so a new version needs no edit here.
 */
#include "main/main_window.h"

#include <gtest/gtest.h>

#include <string>

#include "velk/manifest_config.h"

namespace {

TEST(main_window, options) {
  const velk::shell::window_options options = velk::app::describe_main_window();
  EXPECT_EQ(options.label, "main");
  EXPECT_EQ(options.first_page, "/index.html");
  // The identity facts follow the manifest's product name and version.
  const std::string name(velk::config::PRODUCT_NAME);
  const std::string version(velk::config::VERSION);
  EXPECT_EQ(options.title, name);
  EXPECT_EQ(options.user_agent,
            "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
            "Chrome/140.0.0.0 Safari/537.36 Edg/140.0.0.0 " +
                name + "/" + version);
  // 127 is the 126 fixed characters, trailing space included, plus the "/" between name and
  // version.
  EXPECT_EQ(options.user_agent.size(), 127U + name.size() + version.size());
  for (const auto& background : {options.window_background, options.webview_background}) {
    EXPECT_EQ(background.r, 0x0F);
    EXPECT_EQ(background.g, 0x12);
    EXPECT_EQ(background.b, 0x18);
    EXPECT_EQ(background.a, 0xFF);
  }
  EXPECT_EQ(options.inner_size.width, 1100);
  EXPECT_EQ(options.inner_size.height, 820);
  // Stops the test before an empty optional would be dereferenced below.
  ASSERT_TRUE(options.min_inner_size.has_value());
  EXPECT_EQ(options.min_inner_size->width, 380);
  EXPECT_EQ(options.min_inner_size->height, 600);
  EXPECT_FALSE(options.max_inner_size.has_value());
}

}  // namespace
