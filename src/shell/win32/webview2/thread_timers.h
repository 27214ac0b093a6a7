// Thread timers (SetTimer with no window) call back with their id alone, so each owner keeps what a
// timer is for in a map by id and takes it out when the timer fires.
#pragma once

// clang-format off
#include <windows.h>
// clang-format on

#include <map>
#include <optional>
#include <utility>

namespace velk::shell::win32 {

// Ends the timer `id` and gives what it was for; nothing for a timer the map no longer holds.
template <typename value>
std::optional<value> take_timer(std::map<UINT_PTR, value>& timers, UINT_PTR id) {
  KillTimer(nullptr, id);
  const auto found = timers.find(id);
  if (found == timers.end()) {
    return std::nullopt;
  }
  value taken = std::move(found->second);
  timers.erase(found);
  return taken;
}

}  // namespace velk::shell::win32
