// A short-lived thread with a stack of a given size: std::thread cannot choose its stack size.
#pragma once

#include <cstddef>
#include <functional>

namespace velk::platform {

// Runs `job` on a new thread with a stack of `stack_bytes` and waits for it to finish. False when
// the thread cannot be started (then `job` has not run).
[[nodiscard]] bool run_on_thread(std::size_t stack_bytes, std::function<void()> job);

}  // namespace velk::platform
