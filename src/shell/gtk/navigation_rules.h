// The content rule list that lets the engine show the allowed origins without asking: it blocks
// every top-frame document, then exempts the addresses of the window's navigation passes. Pure text
// building, kept apart from the engine so that tests and the fuzz target can check the patterns
// against the navigation filter.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "shell/shell.h"

namespace velk::shell::gtk {

// The URL patterns (the rule list's regular-expression subset) of the passes. Each matches exactly
// the serialised addresses a pass describes; a pass that cannot be written so is left out, and the
// navigation callback then judges its addresses.
[[nodiscard]] std::vector<std::string> pass_patterns(std::span<const navigation_pass> passes);

// The rule list in the engine's JSON form: the block rule first, then one exemption per pattern.
[[nodiscard]] std::string content_rules(std::span<const navigation_pass> passes);

}  // namespace velk::shell::gtk
