// Closing the window while the game asks to be left alone (a page's beforeunload): the question the
// window puts to the player, in the start page's two languages, and when a close asks at all.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace velk::shell {

struct leave_question {
  std::string_view message;
  std::string_view detail;
  std::string_view stay;
  std::string_view leave;
};

// Spanish when the web view's first language (what pages see as navigator.language) is Spanish,
// decided as the start page decides it. English otherwise.
[[nodiscard]] leave_question leave_question_for(std::string_view language);

// A close that comes within this long of the one before, or of the question, closes without asking
// again, so that no page can hold the window open (nor a page whose process hangs and never
// answers).
inline constexpr std::chrono::milliseconds ASK_AGAIN_AFTER{3000};

// The player's closes of one window, each of which asks the page first, unless it comes soon after
// the one before or after the question.
class close_asks {
 public:
  using clock = std::chrono::steady_clock;

  // A close: true when the page is to be asked, false when the window closes at once.
  [[nodiscard]] bool ask(clock::time_point now);
  // The page asked, and the question is on screen.
  void question_shown(clock::time_point now) { last_ = now; }

 private:
  std::optional<clock::time_point> last_;
};

}  // namespace velk::shell
