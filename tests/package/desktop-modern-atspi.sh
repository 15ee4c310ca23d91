#!/usr/bin/env bash
# The modern window as a screen reader reads it through the accessibility bus (AT-SPI): after F5
# and viewing the HTML message, the list's rows with their subjects, the message's text (formatted
# from its HTML) and the header fields, and a name on every button.
#
#   desktop-modern-atspi.sh BUILD_DIR
#
# Runs in a session bus of its own (dbus-run-session), whose accessibility bus ends with it.
set -euo pipefail
if [ -z "${MAILREADER_OWN_SESSION:-}" ]; then
  command -v dbus-run-session >/dev/null || { echo "FAIL: dbus-run-session is missing" >&2; exit 1; }
  exec env MAILREADER_OWN_SESSION=1 dbus-run-session -- "$0" "$@"
fi
source "$(dirname "$0")/check.sh"
build=$1
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || fail "python3-pyatspi is missing: scripts/install-deps.sh installs it"
source "$(dirname "$0")/desktop-session.sh"

start_modern QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
waits 30 modern_window >/dev/null || fail "the modern window did not open: $(cat "$scratch/program.log")"
keys F5
waits 30 server_saw "TOP 3 0" || fail "F5 did not receive"
keys Down Down
waits 30 server_saw "RETR 2" || fail "the second message was not viewed"
sleep 1

/usr/bin/python3 "$(dirname "$0")/atspi-read.py" "$program" >"$scratch/read.txt" 2>&1 ||
  fail "the window could not be read: $(cat "$scratch/read.txt")"
read=$scratch/read.txt
check "the list is read out by its name" "$(grep -c '^table: 郵件清單$' "$read")" 1 "$read"
check "with a row per message, subjects first" \
  "$(grep '^row: ' "$read" | grep -oE '^row: (Agenda|Quarterly report|Never arrives) \|' | sort)" \
  "row: Agenda |
row: Never arrives |
row: Quarterly report |" "$read"
check "the message's text, formatted from its HTML" \
  "$(grep -c '^text: 信件內容: Quarterly report Sales rose by 12%; the figures are online and attached.' "$read")" 1 "$read"
check "the sender's field" "$(grep -c '^text: 寄件者: .*bob@example.org' "$read")" 1 "$read"
check "buttons are there" "$(grep -c '^button: ' "$read" | awk '{ print ($1 >= 8) ? "yes" : $1 }')" yes "$read"
check "every button has a name" "$(grep -x 'button: ' "$read" || true)" "" "$read"
check "the tool bar's Receive among them" "$(grep -cx 'button: 收信' "$read")" 1 "$read"

finish
