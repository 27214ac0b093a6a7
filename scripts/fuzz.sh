#!/usr/bin/env bash
# Usage: scripts/fuzz.sh [SECONDS [TARGET...]]
#
# Runs every libFuzzer target (fuzz/; or the TARGETs named, e.g. url navigation) for SECONDS each
# (default 60): a developer's habit, not part of CI. Builds them with clang in build/fuzz, then runs
# each with VELK_FUZZ_WORKERS workers (default 6; libFuzzer's fork mode) from the seeds kept in
# fuzz/corpus/<name>/ and the corpus that earlier runs grew in build/fuzz/corpus/<name>/. A crash, a
# sanitizer report, a hang (10 s on one input) or running out of memory is a finding: its input is
# written to build/fuzz/findings/<name>/ and that target stops. Prints the inputs run per target and
# the rate; exits 1 after any finding. An input copied into fuzz/corpus/<name>/ is checked by the
# unit tests from then on (test fuzz_corpus.<name>).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
shift $(($# > 0 ? 1 : 0))
workers="${VELK_FUZZ_WORKERS:-6}"
build=build/fuzz
if ! [[ "$seconds" =~ ^[1-9][0-9]*$ && "$workers" =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: scripts/fuzz.sh [SECONDS [TARGET...]] (SECONDS and VELK_FUZZ_WORKERS: whole" \
    "numbers from 1)" >&2
  exit 2
fi

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELKARITHE_FUZZ=ON -DVELKARITHE_TESTS=OFF -DVELKARITHE_WERROR=ON >/dev/null
mkdir -p "$build/logs"
if ! cmake --build "$build" --target velk_fuzz -j "$workers" >"$build/logs/build.log" 2>&1; then
  cat "$build/logs/build.log" >&2
  exit 1
fi
names=("$@")
if ((${#names[@]} == 0)); then
  for exe in "$build"/fuzz/*/velk_*_fuzz; do
    name="${exe##*/velk_}"
    names+=("${name%_fuzz}")
  done
fi

status=0
printf '%-12s %12s %8s %10s %9s\n' target inputs seconds inputs/s findings
for name in "${names[@]}"; do
  exe="$(echo "$build"/fuzz/*/"velk_${name}_fuzz")"
  seeds="fuzz/corpus/$name"
  if [[ ! -x "$exe" || ! -d "$seeds" ]]; then
    echo "no fuzz target velk_${name}_fuzz with seeds in $seeds" >&2
    exit 2
  fi
  mkdir -p "$build/corpus/$name" "$build/findings/$name"
  log="$build/logs/$name.log"
  started="$build/logs/$name.started"
  touch "$started"
  start=$SECONDS
  rc=0
  # Fork mode would go on past hangs and memory exhaustion by default: those are findings too.
  "$exe" -fork="$workers" -max_total_time="$seconds" -timeout=10 -ignore_timeouts=0 \
    -ignore_ooms=0 -artifact_prefix="$build/findings/$name/" "$build/corpus/$name" "$seeds" \
    >"$log" 2>&1 || rc=$?
  took=$((SECONDS - start > 0 ? SECONDS - start : 1))
  # The last progress line: "#RUNS: cov: ... oom/timeout/crash: O/T/C ...".
  last="$(grep -E '^#[0-9]+: ' "$log" | tail -n 1 || true)"
  runs="$(sed -E 's/^#([0-9]+):.*/\1/' <<<"$last")"
  found="$(sed -nE 's#.*oom/timeout/crash: ([0-9]+)/([0-9]+)/([0-9]+).*#\1 \2 \3#p' <<<"$last")"
  read -r ooms timeouts crashes <<<"${found:-0 0 0}"
  # Fork mode's first pass over the seeds keeps going past an input that fails, leaving only its
  # file: the files written in this run count as well.
  written="$(find "$build/findings/$name" -type f -newer "$started" | wc -l)"
  findings=$((ooms + timeouts + crashes > written ? ooms + timeouts + crashes : written))
  runs="${runs:-0}"
  printf '%-12s %12s %8s %10s %9s\n' "$name" "$runs" "$took" $((runs / took)) "$findings"
  if ((findings > 0 || rc != 0)); then
    status=1
    echo "  $name: see $log and $build/findings/$name/" >&2
  fi
done
exit $status
