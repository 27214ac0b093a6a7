// How often a window loads its page again after the web engine's process ended under it. A page
// that brings its process down on every load would otherwise be reloaded forever.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>

namespace velk::shell {

class reload_limit {
 public:
  using clock = std::chrono::steady_clock;

  // The third ending within 30 seconds is not followed by a reload.
  static constexpr std::size_t ENDINGS = 3;
  static constexpr clock::duration WINDOW = std::chrono::seconds(30);

  // Counts an ending at `now`; true when the page may be loaded again.
  [[nodiscard]] bool may_reload(clock::time_point now);

  // The player asked for the page again: earlier endings no longer count.
  void forget() { endings_.clear(); }

 private:
  std::deque<clock::time_point> endings_;
};

}  // namespace velk::shell
