// What the GTK backend derives from a window's scope: the content rule list that lets the engine
// show the scope without asking (it blocks every top-frame document, then exempts the scope's
// addresses) and the navigation script. Pure text building, kept apart from the engine so that
// tests and the fuzz target can check the patterns against the navigation filter.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/shell.h"
#include "url/url.h"

namespace velk::shell::gtk {

// The URL patterns (the rule list's regular-expression subset) of the scope. Each matches exactly
// the serialised addresses an entry covers (by_origin aside: the address itself); an entry that
// cannot be written so is left out, and the navigation callback then judges its addresses.
[[nodiscard]] std::vector<std::string> scope_patterns(std::span<const scope_entry> scope);

// Whether the patterns admit the address (the same addresses, read from the parsed URL instead of
// its text).
[[nodiscard]] bool admitted_by_rules(std::span<const scope_entry> scope, const url::url& target);

// The URL patterns of the hosts that entries of a scheme with any host leave out: blocked again
// after the exemptions.
[[nodiscard]] std::vector<std::string> except_patterns(std::span<const scope_entry> scope);

// The rule list in the engine's JSON form: the block rule first, then one exemption per pattern,
// then a block rule per except pattern.
[[nodiscard]] std::string content_rules(std::span<const scope_entry> scope);

// The script that catches the top frame's own navigations before the engine's navigation policy
// runs (the engine stops the document's loaders once a navigation passes it). It runs in an
// isolated world of the top frame: each cross-document navigation the document starts whose
// address no pattern matches is prevented and its address is posted to the message handler
// `handler`, where the navigation callback judges it. The same patterns as the rule list's.
[[nodiscard]] std::string navigation_script(std::span<const scope_entry> scope,
                                            std::string_view handler);

}  // namespace velk::shell::gtk
