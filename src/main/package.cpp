/*
 * Turns the compiled-in identity into a package record, parsing the version text strictly on the
 * way. parse_version cuts the labels off the right end first, then requires exactly three numbers
 * in what is left. The first check that fails ends the parse, and package_information puts the
 * whole version text in front of that error before make_context passes it on.
 */
#include "main/package.h"

#include <charconv>
#include <cstdint>
#include <string>

#include "velk/manifest_config.h"

namespace velk::app {

namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
}

// The checks before the conversion leave only digits, so from_chars can fail only on overflow:
// 18446744073709551615 is accepted, one more is "too large".
result<std::uint64_t> parse_number(std::string_view text, std::string_view part) {
  if (text.empty()) {
    return error{"the " + std::string(part) + " version is missing"};
  }
  for (const char c : text) {
    if (!is_digit(c)) {
      return error{"the " + std::string(part) + " version \"" + std::string(text) +
                   "\" is not a number"};
    }
  }
  // "0" alone is a valid number; "01" is not.
  if (text.size() > 1 && text.front() == '0') {
    return error{"the " + std::string(part) + " version \"" + std::string(text) +
                 "\" has a leading zero"};
  }
  std::uint64_t value = 0;
  const auto [end, code] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (code != std::errc{} || end != text.data() + text.size()) {
    return error{"the " + std::string(part) + " version \"" + std::string(text) +
                 "\" is too large"};
  }
  return value;
}

// Checks one dot-separated part per round. A dot at the end leaves an empty last part, so "rc." is
// refused, and so is an empty label.
result<void> check_label(std::string_view label, std::string_view kind) {
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = label.find('.', start);
    const std::string_view identifier =
        label.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (identifier.empty()) {
      return error{"the " + std::string(kind) + " label has an empty part"};
    }
    for (const char c : identifier) {
      if (!is_identifier_char(c)) {
        return error{"the " + std::string(kind) +
                     " label holds a character other than letters, "
                     "digits, \"-\" and \".\""};
      }
    }
    if (dot == std::string_view::npos) {
      return {};
    }
    start = dot + 1;
  }
}

}  // namespace

result<shell::semver> parse_version(std::string_view text) {
  shell::semver version;
  std::string_view core = text;
  // The build label must come off first because it may hold "-" itself: in "1.2.3+a-b", looking
  // for "-" first would take "b" for a pre-release.
  if (const auto plus = core.find('+'); plus != std::string_view::npos) {
    version.build = std::string(core.substr(plus + 1));
    core = core.substr(0, plus);
    if (auto checked = check_label(version.build, "build"); !checked) {
      return checked.failure();
    }
  }
  // Only the first "-" divides, so "1.2.3-rc-1" has the pre-release "rc-1".
  if (const auto dash = core.find('-'); dash != std::string_view::npos) {
    version.pre_release = std::string(core.substr(dash + 1));
    core = core.substr(0, dash);
    if (auto checked = check_label(version.pre_release, "pre-release"); !checked) {
      return checked.failure();
    }
  }
  const auto first = core.find('.');
  // Without a first dot the second search is skipped, because npos + 1 would wrap to 0.
  const auto second = first == std::string_view::npos ? first : core.find('.', first + 1);
  if (second == std::string_view::npos || core.find('.', second + 1) != std::string_view::npos) {
    return error{"\"" + std::string(text) + "\" is not MAJOR.MINOR.PATCH"};
  }
  const auto major = parse_number(core.substr(0, first), "major");
  if (!major) {
    return major.failure();
  }
  // For "1.20.3" the dots are at 1 and 4, so this takes 4 - 1 - 1 = 2 characters, "20".
  const auto minor = parse_number(core.substr(first + 1, second - first - 1), "minor");
  if (!minor) {
    return minor.failure();
  }
  const auto patch = parse_number(core.substr(second + 1), "patch");
  if (!patch) {
    return patch.failure();
  }
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  return version;
}

result<shell::package_info> package_information() {
  auto version = parse_version(config::VERSION);
  if (!version) {
    return error{"version \"" + std::string(config::VERSION) + "\": " + version.error_message()};
  }
  return shell::package_info{
      .name = std::string(config::PRODUCT_NAME),
      .version = std::move(*version),
      .authors = std::string(config::AUTHORS),
      .description = std::string(config::DESCRIPTION),
      .package_name = std::string(config::PACKAGE_NAME),
  };
}

}  // namespace velk::app
