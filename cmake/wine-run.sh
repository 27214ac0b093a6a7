#!/usr/bin/env bash
# Runs a cross-built test under Wine with a prefix of its own, made once per build tree. The prefix is
# made under a lock (ctest runs tests side by side), and its wineserver is kept for a few minutes after
# the last program ends, so that each test does not pay for starting it again.
set -euo pipefail
export WINEDEBUG=-all
export WINEPREFIX="${VELK_WINEPREFIX:-${TMPDIR:-/tmp}/velk-wine-tests}"
mkdir -p "$WINEPREFIX"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  exec 9>"$WINEPREFIX.lock"
  flock 9
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wineboot -i >/dev/null 2>&1 || true
  fi
  flock -u 9
  exec 9>&-
fi
wineserver -p300 </dev/null >/dev/null 2>&1 || true
# Wine starts its service processes from whichever program needs them first, and they inherit that
# program's output. Were that ctest's pipe, ctest would wait on it until its timeout; so the program
# writes to files, which are passed on once it has ended.
out="$(mktemp)"
err="$(mktemp)"
trap 'rm -f "$out" "$err"' EXIT
status=0
wine "$@" </dev/null >"$out" 2>"$err" || status=$?
cat "$out"
cat "$err" >&2
exit "$status"
