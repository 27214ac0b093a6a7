// The URL opener's flood limit: at most LIMIT openings in any span of WINDOW, the rest dropped. A
// page that floods the opener (a loop of window.open calls, a foreign frame navigating the top
// frame again and again after one click) then costs the user a few browser tabs at most.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>

namespace velk::shell {

class open_limit {
 public:
  using clock = std::chrono::steady_clock;
  static constexpr std::size_t LIMIT = 3;
  static constexpr clock::duration WINDOW = std::chrono::seconds(2);

  // Whether an opening at `now` may go ahead; one that may is counted. The times given never go
  // back (a steady clock's).
  [[nodiscard]] bool admit(clock::time_point now);

 private:
  std::array<clock::time_point, LIMIT> admitted_{};  // the latest openings, as a ring
  std::size_t count_ = 0;                            // how many of them are in use
  std::size_t oldest_ = 0;                           // where the oldest one is once all are
};

}  // namespace velk::shell
