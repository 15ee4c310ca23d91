#!/usr/bin/env bash
# Installs what is missing, builds, and runs mailreader with the given options.
#
#   scripts/run.sh [mailreader options]           your own mailbox (settings from options or config)
#   scripts/run.sh --sample [mailreader options]  the sample mailbox on a private local Dovecot
#
# With --sample a private Dovecot serves tests/data/sample-mailbox/ on a free loopback port for as
# long as the program runs; host, port, user and password are filled in. Without a mode it opens the
# window, or, on a machine without a display, prints what the window would show: the list, then
# message 6 with its attachment.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j"$(nproc)" --target mailreader >/dev/null

if [ "${1:-}" != "--sample" ]; then
  exec ./build/mailreader "$@"
fi
shift
state=$(mktemp -d /tmp/mailreader-sample.XXXXXX)
trap './scripts/dovecot-test-server.sh stop "$state" >/dev/null 2>&1 || true; rm -rf "$state"' EXIT
./scripts/dovecot-test-server.sh start "$state" tests/data/sample-mailbox >/dev/null
reader() {
  MAILREADER_PASSWORD=$(cat "$state/password") ./build/mailreader --host 127.0.0.1 --port "$(cat "$state/port")" \
    --user "$(cat "$state/user")" "$@"
}
mode=""
for option in "$@"; do
  case "$option" in --check | --list | --view | --help) mode=$option ;; esac
done
status=0
if [ -n "$mode" ] || [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  reader "$@" || status=$?
else
  echo "run.sh: no display, so what the window would show: the list, then message 6" >&2
  { reader "$@" --list && echo && reader "$@" --view 6; } || status=$?
fi
exit $status
