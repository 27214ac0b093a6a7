#include "shell/local_origin.h"

#include <gtest/gtest.h>

namespace {

struct row {
  const char* address;
  const char* target;
};

// What the asset table is asked for, given the address the engine requests.
constexpr row TARGETS[] = {
    {"velkarithe-app://velkarithe.localhost/index.html", "/index.html"},
    {"velkarithe-app://velkarithe.localhost/", "/"},
    {"velkarithe-app://velkarithe.localhost", "/"},
    {"velkarithe-app://velkarithe.localhost?x=1", "/?x=1"},
    {"velkarithe-app://velkarithe.localhost#top", "/#top"},
    {"velkarithe-app://velkarithe.localhost/start.js?v=2", "/start.js?v=2"},
    {"velkarithe-app://velkarithe.localhost/start.js#x", "/start.js#x"},
    {"velkarithe-app://velkarithe.localhost/a%2Fb/../c", "/a%2Fb/../c"},
    {"velkarithe-app://other.host:81/icon.png", "/icon.png"},
    {"velkarithe-app:/icon.png", "/icon.png"},
    {"velkarithe-app:icon.png", "/icon.png"},
    {"", "/"},
};

TEST(local_origin, request_targets) {
  for (const auto& r : TARGETS) {
    EXPECT_EQ(velk::shell::local_request_target(r.address), r.target) << r.address;
  }
}

TEST(local_origin, addresses) {
  EXPECT_EQ(velk::shell::local_address("/index.html"),
            "velkarithe-app://velkarithe.localhost/index.html");
  EXPECT_EQ(velk::shell::local_address("index.html"),
            "velkarithe-app://velkarithe.localhost/index.html");
  EXPECT_EQ(velk::shell::local_address(""), "velkarithe-app://velkarithe.localhost/");
}

}  // namespace
