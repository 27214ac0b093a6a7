#include "expected_failures.h"

namespace velk::test {

namespace {

// The parser reads an all-ASCII domain by lowercasing it, as the urltestdata.json copy here
// expects; toascii.json is newer and also wants "xn--" labels checked by UTS #46.
constexpr std::string_view ASCII_FAST_PATH =
    "an all-ASCII domain is only lowercased; the newer toascii.json wants its xn-- labels checked";

// With ICU 72 (Debian 12) and ICU 76 (Debian 13) alike, every urltestdata.json case passes, and
// toascii.json fails only the fast path's cases and one bidi case.
constexpr expected_failure FAILURES[] = {
    {"xn--a", ASCII_FAST_PATH},
    {"xn--a.xn--zca", ASCII_FAST_PATH},
    {"xn--ls8h=", ASCII_FAST_PATH},
    {"xn--1ug.example", ASCII_FAST_PATH},
    {"xn--a-yoc", ASCII_FAST_PATH},
    {"xn--zn7c.com", ASCII_FAST_PATH},
    {"1.\u064A",
     "CheckBidi: ICU (72 and 76) applies the bidi rule to every label of a domain with a "
     "right-to-left label and refuses the leading \"1\"; the data expects it to pass"},
};

}  // namespace

std::span<const expected_failure> wpt_expected_failures() {
  return FAILURES;
}

}  // namespace velk::test
