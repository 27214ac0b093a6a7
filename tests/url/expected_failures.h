// Conformance cases that this platform's domain-to-ASCII cannot pass, each with its reason. Only
// cases that depend on the Unicode version or on the IDNA mapping belong here; CMake compiles the
// list of the platform being built (expected_failures_linux.cpp or expected_failures_windows.cpp).
#pragma once

#include <span>
#include <string_view>

namespace velk::test {

struct expected_failure {
  std::string_view input;
  std::string_view reason;
};

std::span<const expected_failure> wpt_expected_failures();

}  // namespace velk::test
