#!/usr/bin/env bash
# A PNG of the real window as a user sees it after Connect, Receive and View of message ROW (1 unless
# given) of the sample mailbox, the program run with the OPTIONs given (for example --reading full):
#
#   scripts/screenshot.sh [--long-view|--modern|--account] OUTPUT.png [ROW [OPTION...]]
#
# With --modern the window is the modern one (--window modern), driven with the keyboard: F5, then
# Down to the row. With --account the picture is of the account dialog the program opens at its
# first start, before any mailbox is known. Both start with a config folder of their own, so that
# nothing of the user's settings shows.
#
# With --long-view the server is scripts/slow-pop3-server.py instead, whose one message (with a
# large attachment) comes slowly, and the picture is taken while View still receives it: the
# progress bar below the attachment list shows.
#
# Installs what is missing, builds the program, starts a private Dovecot on the sample mailbox
# (as run.sh --sample does) and a private X server (Xvfb on a free display, through xvfb-run), runs
# mailreader there with the xcb platform, clicks its buttons with xdotool at the places the form
# gives them, and saves the window with xwd and netpbm. The program, the X server and Dovecot are
# stopped by their PIDs at the end.
set -euo pipefail

# The places to click, in window coordinates: the middle of each button, and the first list row
# (the list starts at y 24, its header row is about 25 pixels high).
readonly connect_at="629 52" receive_at="853 212" first_row_at="250 60" view_at="773 212"
# Local Dovecot answers in milliseconds; the pauses leave room for a slow machine.
readonly pause=2

click() {
  # shellcheck disable=SC2086 # the coordinates are two words on purpose
  xdotool mousemove --window "$1" $2 click 1
  sleep "$pause"
}

# program_window TITLE STATE: the id of the program's window whose title matches TITLE, once it shows;
# when it does not, the program's output and an error, and the program ($program) ended.
program_window() {
  local window
  window=$(timeout 30 xdotool search --sync --onlyvisible --name "$1" | head -n 1) || true
  if [ -z "$window" ]; then
    echo "screenshot: the window did not appear" >&2
    cat "$2/program.log" >&2
    kill "$program" 2>/dev/null || true
    return 1
  fi
  echo "$window"
}

# The modern window or the account dialog, driven with the keyboard (see the options above).
shoot_modern() {
  local out=$1 state=$2 kind=$3 row=$4 program window title status=0
  shift 4
  mkdir -p "$state/config"
  if [ "$kind" = account ]; then
    title='^設定信箱$'
    XDG_CONFIG_HOME="$state/config" QT_QPA_PLATFORM=xcb ./build/mailreader "$@" >"$state/program.log" 2>&1 &
  else
    title='^郵件閱讀器$'
    XDG_CONFIG_HOME="$state/config" MAILREADER_PASSWORD=$(cat "$state/password") QT_QPA_PLATFORM=xcb \
      ./build/mailreader --window modern --no-cache --host 127.0.0.1 --port "$(cat "$state/port")" \
      --user "$(cat "$state/user")" "$@" >"$state/program.log" 2>&1 &
  fi
  program=$!
  window=$(program_window "$title" "$state") || return 1
  sleep "$pause"
  xdotool windowfocus --sync "$window"
  if [ "$kind" = modern ]; then
    xdotool key F5
    sleep "$pause"
    for ((i = 0; i < row; i++)); do
      xdotool key Down
      sleep 0.3
    done
    sleep "$pause"
  fi
  xwd -silent -id "$window" | xwdtopnm 2>/dev/null | pnmtopng >"$out" || status=$?
  kill "$program" 2>/dev/null || true
  wait "$program" 2>/dev/null || true
  return $status
}

# Runs inside the X server: DISPLAY and XAUTHORITY are set.
shoot() {
  local out=$1 state=$2 long_view=$3 row=$4 program window status=0
  shift 4
  if [ "$long_view" = modern ] || [ "$long_view" = account ]; then
    shoot_modern "$out" "$state" "$long_view" "$row" "$@"
    return
  fi
  MAILREADER_PASSWORD=$(cat "$state/password") QT_QPA_PLATFORM=xcb ./build/mailreader \
    --host 127.0.0.1 --port "$(cat "$state/port")" --user "$(cat "$state/user")" "$@" >"$state/program.log" 2>&1 &
  program=$!
  # The form starts minimized; with no window manager on this X server it is shown all the same.
  window=$(program_window '^Form1$' "$state") || return 1
  sleep "$pause"
  click "$window" "$connect_at"
  click "$window" "$receive_at"
  click "$window" "$first_row_at"
  # Rows further down are out of the list's view: the arrow key walks there.
  for ((i = 1; i < row; i++)); do
    xdotool key --window "$window" Down
  done
  if [ "$long_view" = yes ]; then
    # View has run past half a second and is still receiving: the bar shows.
    xdotool mousemove --window "$window" $view_at click 1
    sleep 3
  else
    click "$window" "$view_at"
  fi
  xwd -silent -id "$window" | xwdtopnm 2>/dev/null | pnmtopng >"$out" || status=$?
  kill "$program" 2>/dev/null || true
  wait "$program" 2>/dev/null || true
  return $status
}

if [ "${1:-}" = "--inside-x" ]; then
  shift
  shoot "$@"
  exit
fi

long_view=no
case "${1:-}" in
--long-view) long_view=yes && shift ;;
--modern) long_view=modern && shift ;;
--account) long_view=account && shift ;;
esac
[ $# -ge 1 ] || {
  echo "usage: $0 [--long-view|--modern|--account] OUTPUT.png [ROW [OPTION...]]" >&2
  exit 2
}
out=$(realpath -m "$1")
row=${2:-1}
shift $(($# >= 2 ? 2 : 1))
self=$(realpath "$0")
cd "$(dirname "$0")/.."
./scripts/install-deps.sh --screenshot
./scripts/build.sh --progress screenshot mailreader

state=$(mktemp -d /tmp/mailreader-screenshot.XXXXXX)
trap './scripts/dovecot-test-server.sh stop "$state" >/dev/null 2>&1 || true; rm -rf "$state"' EXIT
if [ "$long_view" = yes ]; then
  python3 scripts/slow-pop3-server.py "$state/port" &
  server=$!
  trap 'kill "$server" 2>/dev/null || true; rm -rf "$state"' EXIT
  for _ in $(seq 50); do [ -s "$state/port" ] && break; sleep 0.1; done
  echo bob >"$state/user"
  echo secret >"$state/password"
else
  ./scripts/dovecot-test-server.sh start "$state" tests/data/sample-mailbox >/dev/null
fi
# The window sits at (372, 195) and is 971 by 529: the screen leaves room around it.
xvfb-run --auto-servernum --server-args="-screen 0 1440x900x24" "$self" --inside-x "$out" "$state" "$long_view" "$row" "$@"
echo "screenshot: $out"
