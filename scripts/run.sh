#!/usr/bin/env bash
# Builds the client for the local fixture game server (tests/fixture/game_server.py) and runs it.
# With a desktop (DISPLAY set) the window stays until you close it. Without one the client runs in a
# virtual display (Xvfb with openbox): once the game page has loaded, a screenshot is saved, its path
# printed, and everything stops.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
server="http://127.0.0.1:47831"
port=47831
cmake --preset linux -DVELKARITHE_SERVER="$server" >/dev/null
cmake --build --preset linux -j "$(nproc)" --target velkarithe
client="$PWD/build/linux/src/main/velkarithe"
run_dir="$PWD/build/linux/run"
mkdir -p "$run_dir"
log="$run_dir/requests.jsonl"

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT

python3 tests/fixture/game_server.py "$port" --log "$log" --ready-file "$run_dir/fixture.ready" \
  >/dev/null 2>"$run_dir/fixture.err" &
pids+=($!)
for _ in $(seq 100); do [ -e "$run_dir/fixture.ready" ] && break; sleep 0.1; done
if [ ! -e "$run_dir/fixture.ready" ]; then
  echo "The fixture game server did not start (is port $port taken?):" >&2
  tail -n 1 "$run_dir/fixture.err" >&2
  exit 1
fi
rm -f "$run_dir/fixture.ready"
echo "Fixture game server: $server (requests logged to $log)"

if [ -n "${DISPLAY:-}" ]; then
  echo "Running $client; close its window to stop."
  "$client"
  exit $?
fi

# No display: a virtual one, with a window manager so the window looks as it would on a desktop.
exec {fd}<> <(:)
Xvfb -displayfd "$fd" -screen 0 1440x1000x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
read -r -t 10 -u "$fd" number
export DISPLAY=":$number"
openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
sleep 1
echo "No DISPLAY: running $client in the virtual display $DISPLAY"
# A session bus of its own, so that it meets no other copy of the client.
dbus-run-session -- "$client" 2>"$run_dir/client.err" &
client_pid=$!
pids+=("$client_pid")

# The game server's root page reports itself once it has loaded.
for _ in $(seq 600); do
  grep -q '"path": "/report"' "$log" 2>/dev/null && break
  kill -0 "$client_pid" 2>/dev/null || { echo "The client ended early:"; cat "$run_dir/client.err"; exit 1; }
  sleep 0.1
done
if ! grep -q '"path": "/report"' "$log"; then
  echo "The game page did not load within 60 s." >&2
  exit 1
fi
sleep 1  # let the page paint
shot="$run_dir/screenshot.png"
import -window root "$shot"
echo "The game page loaded; screenshot: $shot"
wmctrl -c Velkarithe || true
wait "$client_pid" && echo "The client closed with status 0."
