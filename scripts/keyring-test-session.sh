#!/usr/bin/env bash
# Runs a command on a private session bus with a private keyring service (gnome-keyring-daemon's
# Secret Service), in a private home that is removed afterwards: the tests' way to a keyring that is
# nobody's. The keyring is created unlocked with a known password. Exits with the command's status.
#
#   scripts/keyring-test-session.sh COMMAND [ARGUMENT...]
#
# Inside, DBUS_SESSION_BUS_ADDRESS names the private bus and HOME, XDG_DATA_HOME, XDG_CONFIG_HOME,
# XDG_CACHE_HOME and XDG_RUNTIME_DIR the private home.
set -euo pipefail

if [ "${1:-}" = "--inside" ]; then
  shift
  # --foreground keeps the daemon a child of ours, stopped by its PID at the end.
  printf %s test-keyring-password | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null &
  daemon=$!
  trap 'kill "$daemon" 2>/dev/null || true; wait "$daemon" 2>/dev/null || true' EXIT
  for _ in $(seq 100); do
    if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'; then
      status=0
      "$@" || status=$?
      exit "$status"
    fi
    sleep 0.1
  done
  echo "keyring-test-session: the keyring service did not start" >&2
  exit 1
fi

for tool in dbus-run-session gnome-keyring-daemon dbus-send; do
  command -v "$tool" >/dev/null || { echo "keyring-test-session: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done
home=$(mktemp -d "${TMPDIR:-/tmp}/mailreader-keyring.XXXXXX")
trap 'rm -rf "$home"' EXIT
mkdir -m 700 "$home/run" "$home/data" "$home/config" "$home/cache"
status=0
HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" \
  XDG_RUNTIME_DIR="$home/run" dbus-run-session -- "$0" --inside "$@" || status=$?
exit "$status"
