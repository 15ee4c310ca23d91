#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the normal build (unit, gui, interop)
# and the unit and window tests again under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh

jobs=$(nproc)
cmake -S . -B build -G Ninja -DMAILREADER_WERROR=ON >/dev/null
cmake --build build -j"$jobs"
(cd build && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$jobs")

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMAILREADER_SANITIZE=ON -DMAILREADER_GUI=ON \
  -DMAILREADER_WERROR=ON >/dev/null
cmake --build build-asan -j"$jobs"
(cd build-asan && QT_QPA_PLATFORM=offscreen ctest -L 'unit|gui' --output-on-failure -j"$jobs")
