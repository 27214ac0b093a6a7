#!/usr/bin/env bash
# Builds everything (Linux native and Windows cross) and runs every test. Safe to run again.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
# The tests' game server fixture listens here; the client under test is built for it.
server="${VELKARITHE_TEST_SERVER:-http://127.0.0.1:47831}"
jobs="$(nproc)"

cmake --preset linux -DVELKARITHE_SERVER="$server" >/dev/null
cmake --build --preset linux -j "$jobs"
cmake --preset windows -DVELKARITHE_SERVER="$server" >/dev/null
cmake --build --preset windows -j "$jobs"
cmake --preset linux-asan -DVELKARITHE_SERVER="$server" >/dev/null
cmake --build --preset linux-asan -j "$jobs"

status=0
ctest --preset linux -j "$jobs" || status=1
ctest --preset windows || status=1
# The libraries' and the program's own logic under ASan and UBSan (the window tests run above).
ctest --preset linux-asan -j "$jobs" -L 'unit|wpt' || status=1
exit $status
