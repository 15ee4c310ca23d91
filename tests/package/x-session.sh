# Shared by the desktop tests: a scratch folder, a way to wait, and a private X server with a window
# manager on it (DISPLAY exported). Source it after check.sh; everything started and appended to
# started is ended by its process id when the test ends, and the scratch folder removed.

for tool in Xvfb openbox xdotool xprop; do
  command -v "$tool" >/dev/null || fail "$tool is missing: scripts/install-deps.sh installs it"
done
scratch=$(mktemp -d)
started=()
cleanup() {
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${started[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$scratch"
}
trap cleanup EXIT
export LC_ALL=C.UTF-8

# waits SECONDS COMMAND...: runs the command every tenth of a second until it succeeds; fails after
# SECONDS. Generous: the machine may be busy.
waits() {
  local seconds=$1 i
  shift
  for ((i = 0; i < seconds * 10; i++)); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# A private X server on a display it picks itself, and a window manager on it.
exec 3>"$scratch/display"
Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 1280x800x24 >"$scratch/xvfb.log" 2>&1 &
started+=($!)
exec 3>&-
waits 20 test -s "$scratch/display" || fail "Xvfb did not start: $(cat "$scratch/xvfb.log")"
export DISPLAY=:$(head -1 "$scratch/display")
openbox >"$scratch/openbox.log" 2>&1 &
started+=($!)
waits 20 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' || fail "openbox did not start"

