#!/usr/bin/env bash
# Checks what .clang-format and .clang-tidy promise; any finding fails (exit status 1).
#   scripts/style.sh [BUILD_DIR]    (default build/linux; it must have been built: clang-tidy reads
#                                    its compile_commands.json and the headers it generates)
# clang-format checks every C and C++ file in the repository. clang-tidy checks every source of ours
# that the Linux build compiles, tests and tools included. Windows-only sources (src/shell/win32,
# src/platform/windows, tests/wine's probes, ...) are not in that build, and clang-tidy cannot check
# them from the MinGW build's commands either (it does not find MinGW's C++ standard headers), so
# they are left to the compiler's warnings. Generated sources in the build folder are skipped.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/linux}"
jobs="$(nproc)"
status=0

mapfile -t sources < <(git ls-files -- '*.c' '*.cc' '*.cpp' '*.h' '*.hpp')
if ! clang-format --dry-run --Werror "${sources[@]}"; then
  echo "style: clang-format findings above (fix with clang-format -i FILE)" >&2
  status=1
fi

if [ ! -f "$build/compile_commands.json" ]; then
  echo "style: $build/compile_commands.json is missing; build the linux preset first" >&2
  exit 1
fi
# Each file once (some are compiled into two targets), in parallel: one clang-tidy per file.
start=$(date +%s)
if ! python3 - "$build" "$PWD" <<'EOF' | xargs -0 -r -P "$jobs" -n 1 \
    clang-tidy -p "$build" --quiet 2> >(grep -v -E '^[0-9]+ warnings? generated\.$' >&2); then
import json, os, sys
build, root = (os.path.realpath(p) for p in sys.argv[1:3])
files = {os.path.realpath(os.path.join(e["directory"], e["file"]))
         for e in json.load(open(os.path.join(build, "compile_commands.json")))}
ours = sorted(f for f in files if f.startswith(root + os.sep) and not f.startswith(build + os.sep))
sys.stdout.write("".join(f + "\0" for f in ours))
EOF
  echo "style: clang-tidy findings above" >&2
  status=1
fi
echo "style: clang-tidy took $(($(date +%s) - start)) s"
exit $status
