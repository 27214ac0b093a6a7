#include "shell/zoom.h"

#include <algorithm>

namespace velk::shell {

namespace {

// Levels that went through float conversions (1/3, 2/3) count as the step they are close to.
constexpr double TOLERANCE = 0.001;

}  // namespace

double zoom_in(double current) {
  const auto* above = std::find_if(ZOOM_STEPS.begin(), ZOOM_STEPS.end(),
                                   [current](double level) { return level > current + TOLERANCE; });
  return above != ZOOM_STEPS.end() ? *above : ZOOM_STEPS.back();
}

double zoom_out(double current) {
  const auto below = std::find_if(ZOOM_STEPS.rbegin(), ZOOM_STEPS.rend(),
                                  [current](double level) { return level < current - TOLERANCE; });
  return below != ZOOM_STEPS.rend() ? *below : ZOOM_STEPS.front();
}

}  // namespace velk::shell
