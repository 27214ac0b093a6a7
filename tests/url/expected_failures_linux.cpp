#include "expected_failures.h"

namespace velk::test {

// With ICU 72 (Unicode 15.0) every urltestdata.json case passes, so none is listed. A case that
// needs a newer Unicode version than the installed ICU goes here, with the version it needs.
std::span<const expected_failure> wpt_expected_failures() {
  return {};
}

}  // namespace velk::test
