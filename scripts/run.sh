#!/usr/bin/env bash
# Installs what is missing, builds, and runs mailreader with the given options.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "$(id -u)" -eq 0 ]; then ./scripts/install-deps.sh; else sudo ./scripts/install-deps.sh; fi
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j"$(nproc)" --target mailreader
exec ./build/mailreader "$@"
