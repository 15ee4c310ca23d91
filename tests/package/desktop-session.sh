# Shared by the desktop tests of the modern window: a private X server with a window manager
# (x-session.sh), the test mailbox's POP3 server (pop3-test-mailbox.py), and the built program's
# modern window on them. Source it after check.sh with build set; everything it starts is ended by its
# process id.

source "$(dirname "${BASH_SOURCE[0]}")/x-session.sh"

/usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/pop3-test-mailbox.py" "$scratch/port" "$scratch/server.log" &
started+=($!)
waits 20 test -s "$scratch/port" || fail "the test mailbox did not start"

# start_modern [ENV=VALUE...]: the built program's modern window on the test mailbox, in a new home.
home=$scratch/home
mkdir -p "$home" "$scratch/runtime" "$scratch/tmp"
chmod 700 "$scratch/runtime"
# A temporary folder of the test's own: each View leaves its attachment's decoded copy there.
start_modern() {
  env -i HOME="$home" PATH="/usr/bin:/bin" DISPLAY="$DISPLAY" LANG=C.UTF-8 QT_QPA_PLATFORM=xcb \
    XDG_RUNTIME_DIR="$scratch/runtime" TMPDIR="$scratch/tmp" MAILREADER_PASSWORD=pw DBUS_SESSION_BUS_ADDRESS="${DBUS_SESSION_BUS_ADDRESS:-}" "$@" \
    "$build/mailreader" --window modern --host 127.0.0.1 --port "$(cat "$scratch/port")" --user me --no-cache \
    >"$scratch/program.log" 2>&1 &
  program=$!
  started+=("$program")
}

# The program's window whose title is the modern window's.
modern_window() {
  local window
  for window in $(xdotool search --pid "$program" 2>/dev/null); do
    if xprop -id "$window" _NET_WM_NAME 2>/dev/null | grep -qxF '_NET_WM_NAME(UTF8_STRING) = "郵件閱讀器"'; then
      echo "$window"
      return 0
    fi
  done
  return 1
}
ended() { ! kill -0 "$program" 2>/dev/null; }
# server_saw COMMAND: the test mailbox received the command line.
server_saw() { grep -qxF "$1" "$scratch/server.log"; }
# keys KEY...: presses the keys in the modern window, which is made the active one first.
keys() {
  local window
  window=$(modern_window) || return 1
  xdotool windowactivate --sync "$window" >/dev/null 2>&1 || xdotool windowfocus --sync "$window"
  xdotool key --delay 100 "$@"
}
