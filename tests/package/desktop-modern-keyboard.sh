#!/usr/bin/env bash
# The modern window on a real X server with a window manager, used with the keyboard alone: it opens
# normal (not minimized), F5 connects and receives, the arrows view each message in turn, Enter views
# the chosen one again, Esc ends a View the server never answers (closing its connection) and
# leaves the window up, and Ctrl+Q ends the program with 0.
#
#   desktop-modern-keyboard.sh BUILD_DIR
set -euo pipefail
source "$(dirname "$0")/check.sh"
build=$1
source "$(dirname "$0")/desktop-session.sh"

start_modern
shown=yes
waits 30 modern_window >/dev/null || shown=no
check "the modern window opens" "$shown" yes "$scratch/program.log"
[ "$shown" == yes ] || finish
check "in the normal state" "$(xprop -id "$(modern_window)" WM_STATE | sed -n 's/^[[:space:]]*window state: //p')" Normal

keys F5
listed=yes
waits 30 server_saw "TOP 3 0" || listed=no
check "F5 connects and receives" "$listed" yes "$scratch/server.log"

# views KEY COMMAND TIMES: presses the key and tells whether the server then has had the command that
# many times.
views() {
  keys "$1"
  waits 30 sh -c "[ \$(grep -cxF '$2' '$scratch/server.log') -ge $3 ]" && echo yes || echo no
}
check "Down views the first message" "$(views Down "RETR 1" 1)" yes "$scratch/server.log"
check "Down again views the second" "$(views Down "RETR 2" 1)" yes "$scratch/server.log"
check "Enter views it again" "$(views Return "RETR 2" 2)" yes "$scratch/server.log"

# The third message's RETR is never answered: the View waits until Esc ends it.
keys Down
waits 30 server_saw "RETR 3" || true
keys Escape
sleep 1
check "Esc ends the waiting View and the window stays" "$(ended && echo ended || echo running)" running \
  "$scratch/program.log"
# Up views the second message again, on a new connection: the View that waited has ended.
check "then Up views the second message again" "$(views Up "RETR 2" 3)" yes "$scratch/server.log"

keys ctrl+q
status=running
if waits 20 ended; then
  status=0
  wait "$program" || status=$?
fi
check "Ctrl+Q ends the program with 0" "$status" 0 "$scratch/program.log"
check "without an error on the way" "$(grep '^mailreader:' "$scratch/program.log" || true)" ""

finish
