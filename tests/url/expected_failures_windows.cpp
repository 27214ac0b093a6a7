#include "expected_failures.h"

namespace velk::test {

std::span<const expected_failure> wpt_expected_failures() {
  return {};
}

}  // namespace velk::test
