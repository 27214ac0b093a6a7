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
exec wine "$@"
