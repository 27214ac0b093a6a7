#!/usr/bin/env bash
# The Linux seam: the executable and the shell module it loads are linked from separate code. This
# checks that, and only that: a function or object of ours defined in both halves would be two
# copies, each with its own state, bound apart only by the module's hidden symbols, so it lists every
# one and fails. That calls cross one way (the executable calls the module's table, and the module
# never calls back) is the table's design, not checked here.
#
# Usage: seam_symbols.sh NM EXECUTABLE MODULE
set -euo pipefail
nm_tool=$1
executable=$2
module=$3

for binary in "$executable" "$module"; do
  if [[ ! -e $binary ]]; then
    # A build of the test programs alone (the ASan preset) has neither half.
    echo "seam check skipped: $binary is not built"
    exit 0
  fi
done

# Defined code and data of namespace velk (text, data, bss, read-only; local or global), one mangled
# name a line. The namespace is read from the mangled name, where it opens the encoding (after Z for
# a function's local statics, GV for their guards, T. for vtables and the like), so that a template of
# another namespace that takes or returns one of our types is not counted, and one of ours whose
# demangled name starts with its return type is. Weak and unique symbols (inline functions,
# templates, inline variables) are merged by definition and are left out.
ours() {
  "$nm_tool" --defined-only "$1" | awk '$2 ~ /^[TtDdBbRr]$/ { print $3 }' |
    { grep -E '^_Z(Z|GVZ?|T[A-Z])?N[KVRO]*4velk' || true; } | LC_ALL=C sort -u
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ours "$executable" >"$work/executable"
ours "$module" >"$work/module"
LC_ALL=C comm -12 "$work/executable" "$work/module" >"$work/both"

if [[ -s $work/both ]]; then
  echo "defined in both $executable and $module:"
  c++filt <"$work/both" | sed 's/^/  /'
  echo "$(wc -l <"$work/both") symbols of namespace velk are defined on both sides of the seam"
  exit 1
fi
echo "no symbol of namespace velk is defined in both the executable ($(wc -l <"$work/executable")) and the module ($(wc -l <"$work/module"))"
