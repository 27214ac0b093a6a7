// The program's identity as package information: the compiled-in names and the version text parsed
// into its semantic-version parts.
#pragma once

#include <string_view>

#include "base/result.h"
#include "shell/context.h"

namespace velk::app {

// "MAJOR.MINOR.PATCH", then optionally "-" and a pre-release label, then optionally "+" and a build
// label (Semantic Versioning 2.0.0: numbers without leading zeros that fit 64 bits; labels of
// dot-separated, non-empty identifiers of ASCII letters, digits and "-").
[[nodiscard]] result<shell::semver> parse_version(std::string_view text);

// The record built at start-up from the identity constants.
[[nodiscard]] result<shell::package_info> package_information();

}  // namespace velk::app
