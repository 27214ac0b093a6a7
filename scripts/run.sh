#!/usr/bin/env bash
# Builds the client and runs it against the local demo game server.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
server="${VELKARITHE_DEMO_SERVER:-http://127.0.0.1:47831}"
cmake --preset linux -DVELKARITHE_SERVER="$server" >/dev/null
cmake --build --preset linux -j "$(nproc)"
if [ ! -x build/linux/velkarithe ]; then
  echo "The client window is not built yet; the libraries and their tests are (scripts/test.sh)."
  exit 0
fi
