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
#
# What it does before the program starts is told on stderr, a line a step (the first build takes a
# few minutes): the packages it installs, the build's progress, the server it starts. build/ is
# configured as scripts/test.sh configures it, so either reuses what the other built.
set -euo pipefail
cd "$(dirname "$0")/.."
say() { echo "run.sh: $*" >&2; }
./scripts/install-deps.sh
./scripts/build.sh --progress run.sh mailreader

if [ "${1:-}" != "--sample" ]; then
  exec ./build/mailreader "$@"
fi
shift
state=$(mktemp -d /tmp/mailreader-sample.XXXXXX)
trap './scripts/dovecot-test-server.sh stop "$state" >/dev/null 2>&1 || true; rm -rf "$state"' EXIT
say "starting a private Dovecot that serves tests/data/sample-mailbox"
./scripts/dovecot-test-server.sh start "$state" tests/data/sample-mailbox >/dev/null
say "it listens on 127.0.0.1:$(cat "$state/port") until the program ends; user $(cat "$state/user")"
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
