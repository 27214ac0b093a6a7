// Page zoom for backends whose engine has no zoom keys of its own: the same steps as the Windows
// engine's, so that Ctrl+plus and Ctrl+minus feel alike on both platforms.
#pragma once

#include <array>

namespace velk::shell {

inline constexpr double DEFAULT_ZOOM = 1.0;

// From 25 % to 500 %, in ascending order.
inline constexpr std::array<double, 17> ZOOM_STEPS = {
    0.25, 1.0 / 3.0, 0.5,  2.0 / 3.0, 0.75, 0.8, 0.9, 1.0, 1.1,
    1.25, 1.5,       1.75, 2.0,       2.5,  3.0, 4.0, 5.0,
};

// The next step above `current`, or the largest step when there is none. A level between two steps
// (set some other way) goes to the step above it.
[[nodiscard]] double zoom_in(double current);

// The next step below `current`, or the smallest step when there is none.
[[nodiscard]] double zoom_out(double current);

}  // namespace velk::shell
