#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the normal build (unit, gui, interop)
# and the unit and window tests again under AddressSanitizer and UndefinedBehaviorSanitizer.
# build/ is configured as scripts/run.sh configures it (scripts/build.sh), so a build that run.sh
# made is reused; the sanitizer build has a folder of its own, build-asan/.
#
# ctest counts a skipped test without saying why: after each run the reason of every skip (the
# test's own "Skipped" message) is printed, a line each.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh

jobs=$(nproc)

# The skips of the last ctest run in folder $1, from its log, which holds each test's output: a
# GoogleTest skip prints "FILE:LINE: Skipped", its reason on the next line, and "[  SKIPPED ] NAME".
print_skips() {
  local log=$1/Testing/Temporary/LastTest.log
  [ -f "$log" ] || return 0
  awk -v folder="$1" '
    /: Skipped$/ { getline reason; next }
    # The line that ends the test, with its time; the summary names it again without one.
    /^\[  SKIPPED \] .* \([0-9]+ ms\)$/ {
      name = $4
      printf "%s: skipped %s: %s\n", folder, name, (reason == "" ? "no reason given" : reason)
      reason = ""
    }' "$log"
}

# ctest in folder $1 with the options that follow; the skips' reasons are printed whether or not
# the run passed.
run_ctest() {
  local folder=$1 status=0
  shift
  (cd "$folder" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$jobs" "$@") || status=$?
  print_skips "$folder"
  return $status
}

./scripts/build.sh
run_ctest build

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMAILREADER_SANITIZE=ON -DMAILREADER_GUI=ON \
  -DMAILREADER_WERROR=ON >/dev/null
cmake --build build-asan -j"$jobs"
run_ctest build-asan -L 'unit|gui'
