#!/usr/bin/env bash
# Takes the README's screenshots from the real client under Xvfb, against the fixture game server,
# and writes them to docs/screenshots/ with the fingerprint of the pages they show. Run it after
# changing anything in www/ or the off notice (src/shell/off_notice.cpp) and commit what it writes
# (a test fails while they are out of date).
#
#   tools/screenshots.sh [CLIENT]
#
# CLIENT is a client built for http://127.0.0.1:47831, as scripts/test.sh builds it (default: the
# linux preset's build/linux/src/main/velkarithe). Needs Xvfb, xdotool, imagemagick, dbus, python3.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
client="$(realpath "${1:-$root/build/linux/src/main/velkarithe}")"
out="$root/docs/screenshots"
port=47831
[ -x "$client" ] || { echo "no client at $client (build the linux preset first)" >&2; exit 1; }

work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work" 2>/dev/null || true
}
trap cleanup EXIT

# A display and a session bus of our own; the screen is larger than the window, which keeps its
# initial size (1100 x 820).
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp -noreset 3>"$work/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
DISPLAY=":$(head -n1 "$work/display")"
export DISPLAY
bus="$(dbus-daemon --session --fork --print-address=1 --print-pid=1)"
pids+=("$(sed -n 2p <<<"$bus")")
DBUS_SESSION_BUS_ADDRESS="$(sed -n 1p <<<"$bus")"
export DBUS_SESSION_BUS_ADDRESS

# The fixture in MODE for picture NAME, logging to $work/requests-NAME, ready when this returns; its
# pid in $fixture. Another run of the fixture (a test) may hold the port for a while: wait for it,
# and try again.
start_fixture() {
  local name=$1 mode=$2
  fixture=""
  for _ in $(seq 120); do
    while ss -Hltn "sport = :$port" | grep -q .; do sleep 0.5; done
    rm -f "$work/ready-$name" "$work/requests-$name"
    python3 "$root/tests/fixture/game_server.py" "$port" --mode "$mode" \
      --log "$work/requests-$name" --ready-file "$work/ready-$name" >/dev/null 2>&1 &
    fixture=$!
    while kill -0 "$fixture" 2>/dev/null && [ ! -e "$work/ready-$name" ]; do sleep 0.1; done
    [ -e "$work/ready-$name" ] && return 0
    wait "$fixture" 2>/dev/null || true
    sleep 1
  done
  echo "the fixture did not start (port $port taken?)" >&2
  exit 1
}

# Starts the client for picture NAME in language LANG_VALUE, in a home of its own; its pid in $app,
# its window in $wid, and in $run the command that launches it again (with that home).
start_client() {
  local name=$1 lang=$2 home="$work/home-$1"
  mkdir -p "$home/runtime" && chmod 700 "$home/runtime"
  # Nothing of this environment but the display and the bus.
  run=(env -i PATH="$PATH" DISPLAY="$DISPLAY" DBUS_SESSION_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS"
    HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config"
    XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/runtime" LANG="$lang" NO_AT_BRIDGE=1
    "$client")
  "${run[@]}" >"$work/client-$name.log" 2>&1 &
  app=$!
  wid=""
  for _ in $(seq 200); do
    wid="$(xdotool search --onlyvisible --name '^Velkarithe$' 2>/dev/null | head -n1 || true)"
    [ -n "$wid" ] && return 0
    sleep 0.1
  done
  echo "no window for $name" >&2
  cat "$work/client-$name.log" >&2
  exit 1
}

# Writes the window's picture NAME and ends the client.
take_picture() {
  import -window "$wid" -strip -define png:exclude-chunks=date,time "$out/$1.png"
  kill "$app" 2>/dev/null || true
  wait "$app" 2>/dev/null || true
}

# One shot: the fixture in MODE, the client in language LANG_VALUE, a picture after DELAY seconds.
shot() {
  local name=$1 mode=$2 lang=$3 delay=$4
  start_fixture "$name" "$mode"
  start_client "$name" "$lang"
  # The web view paints once its page has loaded: wait until the window is more than its
  # background colour, then as long as the state needs to settle.
  local colours=0
  for _ in $(seq 120); do
    import -window "$wid" "$work/probe.png"
    colours="$(identify -format '%k' "$work/probe.png")"
    [ "$colours" -gt 100 ] && break
    sleep 0.5
  done
  [ "$colours" -gt 100 ] || { echo "the page did not paint for $name" >&2; exit 1; }
  sleep "$delay"
  local taken
  taken="$(date +%s.%N)"
  take_picture "$name"
  kill "$fixture" 2>/dev/null || true
  wait "$fixture" 2>/dev/null || true
  # The page waits 8 s for the server's answer: a waiting picture must be taken well within that
  # time from the probe the fixture saw (a busy machine may paint too late; then it is taken again).
  if [ "$mode" = silent ] && ! python3 -c '
import json, sys
probe = json.loads(open(sys.argv[1]).readline())["t"]
sys.exit(0 if float(sys.argv[2]) - probe < 6.5 else 1)' "$work/requests-$name" "$taken"; then
    return 1
  fi
  echo "$name.png: $(identify -format '%wx%h' "$out/$name.png")"
}

# The off notice after a mid-session failure: the game's root page in the window, then the server
# ended and a deep link (a later launch, handed to the running one) sending the window to a game
# page, which gives way to the notice. NAME, LANG_VALUE.
notice_shot() {
  local name=$1 lang=$2
  start_fixture "$name" up
  start_client "$name" "$lang"
  # The game's root page: the fixture's own colours.
  for _ in $(seq 120); do
    import -window "$wid" "$work/probe.png"
    [ "$(convert "$work/probe.png" -format '%[hex:p{5,5}]' info:)" = 203048 ] && break
    sleep 0.5
  done
  kill "$fixture" 2>/dev/null || true
  wait "$fixture" 2>/dev/null || true
  "${run[@]}" velkarithe://auth?code=1 >/dev/null 2>&1 || true
  # The notice, before the first try 2 s later (the notice stays through it anyway).
  sleep 1.5
  take_picture "$name"
  echo "$name.png: $(identify -format '%wx%h' "$out/$name.png")"
}

# Takes a picture again when its state could not be caught.
take() {
  for _ in 1 2 3 4 5; do
    shot "$@" && return 0
    echo "$1: the page left its state before the picture; again" >&2
  done
  echo "$1: no picture" >&2
  exit 1
}

mkdir -p "$out"
# Waiting: the server accepts connections and never answers, so the page keeps waiting (8 s).
take start-en-waiting silent C.UTF-8 0.3
take start-es-waiting silent es_ES.UTF-8 0.3
# Off: connections are refused, so the probe fails at once.
take start-en-off refuse C.UTF-8 1
take start-es-off refuse es_ES.UTF-8 1
# Hand-over: the server answers and the window shows its root page.
take handover up C.UTF-8 3
# Mid-session: the server went away under the game.
notice_shot notice-en C.UTF-8
notice_shot notice-es es_ES.UTF-8

# The page these pictures show; a test compares it with www/ so they are retaken when it changes.
(cd "$root" && sha256sum www/index.html www/start.js www/icon.png src/shell/off_notice.cpp) \
  >"$out/page.sha256"
echo "written to $out"
