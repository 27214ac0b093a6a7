#include "expected_failures.h"

namespace velk::test {

namespace {

// The parser reads an all-ASCII domain by lowercasing it, as the urltestdata.json copy here
// expects; toascii.json is newer and also wants "xn--" labels checked by UTS #46.
constexpr std::string_view ASCII_FAST_PATH =
    "an all-ASCII domain is only lowercased; the newer toascii.json wants its xn-- labels checked";

// With ICU 72 (Unicode 15.0) every urltestdata.json case passes. toascii.json: the fast path's
// cases, and one that needs UTS #46 from Unicode 15.1 on (ICU 74 and later, Debian 13's 76).
constexpr expected_failure FAILURES[] = {
    {"xn--a", ASCII_FAST_PATH},
    {"xn--a.xn--zca", ASCII_FAST_PATH},
    {"xn--ls8h=", ASCII_FAST_PATH},
    {"xn--1ug.example", ASCII_FAST_PATH},
    {"xn--a-yoc", ASCII_FAST_PATH},
    {"xn--zn7c.com", ASCII_FAST_PATH},
    {"1.\u064A",
     "CheckBidi: before Unicode 15.1, UTS #46 applies the bidi rule to every label of a domain "
     "with "
     "a right-to-left label, so ICU 72 refuses the leading \"1\""},
};

}  // namespace

std::span<const expected_failure> wpt_expected_failures() {
  return FAILURES;
}

}  // namespace velk::test
