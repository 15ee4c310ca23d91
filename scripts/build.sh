#!/usr/bin/env bash
# Configures build/ and builds the given targets (everything when none is given), the one way every
# script builds that folder: run.sh, test.sh and screenshot.sh then reuse each other's work instead
# of rebuilding everything, as they would if one of them configured the folder with other compile
# flags. Warnings are errors, as in CI.
#
#   scripts/build.sh [--progress NAME] [TARGET...]
#
# Without --progress the build's output shows as it comes. With it, the output goes to
# build/build.log and stderr gets a few lines prefixed "NAME: ": one when it configures a new
# folder, "building N of M" as the steps go (a line per tenth; on a terminal one line that counts
# in place), and the end. When the build fails, the end of the log follows.
set -euo pipefail
cd "$(dirname "$0")/.."

progress=""
if [ "${1:-}" = "--progress" ]; then
  [ $# -ge 2 ] || {
    echo "usage: $0 [--progress NAME] [TARGET...]" >&2
    exit 2
  }
  progress=$2
  shift 2
fi
targets=()
for target in "$@"; do targets+=(--target "$target"); done
what=${*:-everything}
jobs=$(nproc)

say() { echo "$progress: $*" >&2; }

[ -z "$progress" ] || [ -f build/build.ninja ] || say "configuring build/ (cmake)"
cmake -S . -B build -G Ninja -DMAILREADER_WERROR=ON >/dev/null

if [ -z "$progress" ]; then
  cmake --build build -j"$jobs" "${targets[@]}"
  exit
fi

# Reads ninja's output and tells how far it is. Its status lines start "[N/M] " (NINJA_STATUS).
report() {
  local line done total shown=-1 tenth terminal=no
  [ -t 2 ] && terminal=yes
  while IFS= read -r line; do
    [[ $line =~ ^\[([0-9]+)/([0-9]+)\]\  ]] || continue
    done=${BASH_REMATCH[1]}
    total=${BASH_REMATCH[2]}
    # "[0/2] Re-checking globbed directories" comes before the build's own steps.
    [ "$done" -gt 0 ] || continue
    tenth=$((done * 10 / total))
    if [ "$terminal" = yes ]; then
      printf '\r%s: building %s: %d of %d' "$progress" "$what" "$done" "$total" >&2
    elif [ "$tenth" -gt "$shown" ]; then
      say "building $what: $done of $total"
    fi
    shown=$tenth
  done
  if [ "$terminal" = yes ] && [ "$shown" -ne -1 ]; then echo >&2; fi
}

log=build/build.log
set +e
NINJA_STATUS='[%f/%t] ' cmake --build build -j"$jobs" "${targets[@]}" 2>&1 | tee "$log" | report
status=${PIPESTATUS[0]}
set -e
if [ "$status" -ne 0 ]; then
  tail -n 40 "$log" >&2
  say "the build failed (all of its output: $log)"
  exit "$status"
fi
if grep -q '^ninja: no work to do' "$log"; then
  say "$what: built already"
else
  say "$what: built"
fi
