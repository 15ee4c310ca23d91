#!/usr/bin/env bash
# The packaged program as a new user meets it: started from its menu entry on a real X server with a
# window manager, without a config file. The account dialog must come up on its own (and no main
# window before it), take the account from the keyboard, and lead through the password dialog to the
# main window, leaving the config file private and without the password; Escape in the dialog ends
# the program.
#
#   desktop-first-start.sh BUILD_DIR
#
# Everything it starts (Xvfb, openbox, the program) is ended by its process id.
set -euo pipefail
source "$(dirname "$0")/check.sh"
build=$1
for tool in cpack dpkg-deb; do
  command -v "$tool" >/dev/null || fail "$tool is missing: scripts/install-deps.sh installs it"
done
source "$(dirname "$0")/x-session.sh"

cpack -G DEB -B "$scratch/out" --config "$build/CPackConfig.cmake" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; fail "cpack -G DEB failed"; }
dpkg-deb -x "$scratch"/out/mailreader_*.deb "$scratch/root"
root=$(realpath "$scratch/root")

# The command the desktop's menu runs: the entry's Exec line, its program found on the PATH where
# the package puts it.
entry=$root/usr/share/applications/mailreader.desktop
command=$(sed -n '/^\[Desktop Entry\]/,/^\[/s/^Exec=//p' "$entry")
check "the menu entry runs mailreader without arguments" "$command" "mailreader"
check "and its second action the modern window" \
  "$(sed -n '/^\[Desktop Action modern\]/,/^\[/s/^Exec=//p' "$entry")" "mailreader --window modern"

# A new user: an empty home, nothing in the environment that names a mailbox or a password.
home=$scratch/home
mkdir -p "$home" "$scratch/tmp"
config=$home/.config/mailreader/mailreader.conf
start_from_menu() {
  env -i HOME="$home" PATH="$root/usr/bin:/usr/bin:/bin" DISPLAY="$DISPLAY" LANG=C.UTF-8 \
    TMPDIR="$scratch/tmp" QT_QPA_PLATFORM=xcb $command >"$scratch/program.log" 2>&1 &
  program=$!
  started+=("$program")
}

# window_named NAME: the id of a window of the program whose title is NAME.
window_named() {
  local window
  for window in $(xdotool search --pid "$program" 2>/dev/null); do
    if xprop -id "$window" _NET_WM_NAME 2>/dev/null | grep -qxF "_NET_WM_NAME(UTF8_STRING) = \"$1\""; then
      echo "$window"
      return 0
    fi
  done
  return 1
}
shows() { window_named "$1" >/dev/null; }
ended() { ! kill -0 "$program" 2>/dev/null; }
# type_into WINDOW KEYS...: makes the window active and types: words as text, the rest as keys.
type_into() {
  local window=$1
  shift
  xdotool windowactivate --sync "$window" >/dev/null 2>&1 || xdotool windowfocus --sync "$window"
  for keys in "$@"; do
    case "$keys" in
    :*) xdotool type --delay 30 "${keys#:}" ;;
    *) xdotool key --delay 30 $keys ;;
    esac
  done
}

start_from_menu
shown=yes
waits 30 shows "設定信箱" || shown=no
check "the account dialog opens" "$shown" yes "$scratch/program.log"
[ "$shown" == yes ] || finish
check "no main window before the account is known" "$(shows Form1 && echo shown || echo none)" none
type_into "$(window_named "設定信箱")" ":pop.example" "Tab Tab Tab" ":me" Return
asked=yes
waits 30 shows Mailreader || asked=no
check "then the password is asked for" "$asked" yes "$scratch/program.log"
[ "$asked" == yes ] && type_into "$(window_named Mailreader)" ":pw-typed" Return
main=yes
waits 30 shows Form1 || main=no
check "then the main window opens" "$main" yes "$scratch/program.log"
check "the config file holds the account" "$(cat "$config" 2>&1)" "host = pop.example
user = me
security = none
reading = design"
check "the config file is private" "$(stat -c %a "$config" 2>&1)" 600
check "the password is in no file" "$(grep -rl pw-typed "$home" || true)" ""
kill "$program" 2>/dev/null || true
wait "$program" 2>/dev/null || true

# Escape, as Cancel, ends the program: no window, no file.
rm -rf "$home/.config"
start_from_menu
waits 30 shows "設定信箱" && type_into "$(window_named "設定信箱")" Escape
status=running
if waits 20 ended; then
  status=0
  wait "$program" || status=$?
fi
check "Escape in the account dialog ends the program with 0" "$status" 0 "$scratch/program.log"
check "and writes no config file" "$(test -e "$config" && echo written || echo none)" none

finish
