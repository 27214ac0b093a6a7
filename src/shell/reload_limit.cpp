/*
 * Expired endings go before the new one counts: endings at 0, 10 and 29 s refuse the reload, at 0,
 * 10 and 30 s allow it.
 */
#include "shell/reload_limit.h"

namespace velk::shell {

bool reload_limit::may_reload(clock::time_point now) {
  while (!endings_.empty() && now - endings_.front() >= WINDOW) {
    endings_.pop_front();
  }
  endings_.push_back(now);
  if (endings_.size() > ENDINGS) {
    endings_.pop_front();
  }
  return endings_.size() < ENDINGS;
}

}  // namespace velk::shell
