/*
 * Once the ring is full, only its oldest entry matters; refusals leave it untouched, so they never
 * prolong the wait.
 */
#include "shell/open_limit.h"

namespace velk::shell {

bool open_limit::admit(clock::time_point now) {
  if (count_ < LIMIT) {
    admitted_[count_] = now;
    ++count_;
    return true;
  }
  if (now - admitted_[oldest_] < WINDOW) {
    return false;
  }
  admitted_[oldest_] = now;
  oldest_ = (oldest_ + 1) % LIMIT;
  return true;
}

}  // namespace velk::shell
