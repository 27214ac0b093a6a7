#!/usr/bin/env bash
# Builds everything (Linux native and Windows cross), runs every test and checks the style
# (clang-format and clang-tidy: scripts/style.sh). Safe to run again. Warnings are errors here, as
# in the presets.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
# The tests' game server fixture listens here; the client under test is built for it.
server="${VELKARITHE_TEST_SERVER:-http://127.0.0.1:47831}"
jobs="$(nproc)"

cmake --preset linux -DVELKARITHE_SERVER="$server" -DVELKARITHE_WERROR=ON >/dev/null
cmake --build --preset linux -j "$jobs"
cmake --preset windows -DVELKARITHE_SERVER="$server" -DVELKARITHE_WERROR=ON >/dev/null
cmake --build --preset windows -j "$jobs"
cmake --preset linux-asan -DVELKARITHE_SERVER="$server" -DVELKARITHE_WERROR=ON >/dev/null
# The test programs and the client (the preset's targets velk_tests and velkarithe).
cmake --build --preset linux-asan -j "$jobs"

status=0
scripts/style.sh build/linux || status=1
ctest --preset linux -j "$jobs" || status=1
ctest --preset windows || status=1
# The libraries' and the program's own logic under ASan and UBSan, and the client itself in the
# window tests labelled `sanitized` (tests/e2e/sanitizers.cmake; every window test ran above).
ctest --preset linux-asan -j "$jobs" -L 'unit|wpt|sanitized' || status=1
exit $status
