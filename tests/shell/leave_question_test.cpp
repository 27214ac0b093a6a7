/*
 * Checks the wording of the question asked on leaving the game, and when closing the window asks
 * the page. The second test replays closes through a close_asks object, passing the times in
 * itself, so it needs no waiting and gives the same result on each run.
 */
#include "shell/leave_question.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string_view>

namespace {

using velk::shell::close_asks;
using namespace std::chrono_literals;

TEST(leave_question, language) {
  const struct {
    std::string_view language;
    std::string_view message;
    std::string_view stay;
    std::string_view leave;
  } rows[] = {
      {"es-AR", "¿Salir del juego?", "Quedarse", "Salir"},
      {"ES", "¿Salir del juego?", "Quedarse", "Salir"},
      {"en-US", "Leave the game?", "Stay", "Leave"},
      {"", "Leave the game?", "Stay", "Leave"},
  };
  for (const auto& r : rows) {
    const auto question = velk::shell::leave_question_for(r.language);
    EXPECT_EQ(question.message, r.message) << r.language;
    EXPECT_EQ(question.stay, r.stay) << r.language;
    EXPECT_EQ(question.leave, r.leave) << r.language;
  }
}

// Each row: closes at these times (ms), and whether the question shows at the first; whether each
// close asks the page.
TEST(leave_question, a_close_soon_after_the_one_before_or_the_question_closes_at_once) {
  // The 3 s limit is exclusive: a close 2999 ms later does not ask, one at 3000 ms does. A shown
  // question restarts the count: with it at 2000, a close at 4500 is 2500 ms after it and does not
  // ask, though the first close is 4500 ms back.
  const struct {
    const char* name;
    std::initializer_list<int> closes_ms;
    int question_ms;  // -1: no question
    std::initializer_list<bool> asks;
  } rows[] = {
      {"first close", {0}, -1, {true}},
      {"again within 3 s", {0, 2999}, -1, {true, false}},
      {"again after 3 s", {0, 3000}, -1, {true, true}},
      {"within 3 s of the question", {0, 4500}, 2000, {true, false}},
      {"after 3 s of the question", {0, 5000}, 2000, {true, true}},
      {"three in a row", {0, 1000, 2000}, -1, {true, false, false}},
  };
  for (const auto& r : rows) {
    close_asks closes;
    const close_asks::clock::time_point start{};
    // Advances once per close, so asks needs as many entries as closes_ms.
    auto expected = r.asks.begin();
    bool shown = false;
    for (const int at : r.closes_ms) {
      // Reports the question once, just before the first close later than it, which keeps the
      // calls in time order.
      if (!shown && r.question_ms >= 0 && at > r.question_ms) {
        closes.question_shown(start + std::chrono::milliseconds(r.question_ms));
        shown = true;
      }
      EXPECT_EQ(closes.ask(start + std::chrono::milliseconds(at)), *expected++)
          << r.name << " at " << at << " ms";
    }
  }
}

}  // namespace
