#include "expected_failures.h"

namespace velk::test {

namespace {

// Measured under Wine 8 (the CI's Windows runtime): 890 of 891 urltestdata.json cases pass.
constexpr expected_failure FAILURES[] = {
    {"https://fa\xC3\x9F.ExAmPlE/",
     "IDNA mapping: IdnToAscii applies transitional processing to the deviation character U+00DF "
     "(\xC3\x9F becomes \"ss\", giving fass.example); the URL Standard asks for nontransitional "
     "processing, which keeps it (xn--fa-hia.example)"},
};

}  // namespace

std::span<const expected_failure> wpt_expected_failures() {
  return FAILURES;
}

}  // namespace velk::test
