#!/usr/bin/env bash
# Runs a cross-built test under Wine with a prefix of its own, made once per build tree.
set -euo pipefail
export WINEDEBUG=-all
export WINEPREFIX="${VELK_WINEPREFIX:-${TMPDIR:-/tmp}/velk-wine-tests}"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1 || true
fi
exec wine "$@"
