# Shared by the package tests: checks with a name that go on after a failure, a closing line, and
# a way to capture a command's exit status with its output.

failed_checks=0
passed_checks=0

# A failure that leaves nothing further to check.
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# check NAME ACTUAL EXPECTED [LOG]: compares two texts; on a difference prints both, and LOG.
check() {
  local name=$1 actual=$2 expected=$3 log=${4:-}
  if [ "$actual" == "$expected" ]; then
    passed_checks=$((passed_checks + 1))
    echo "ok: $name"
    return
  fi
  failed_checks=$((failed_checks + 1))
  echo "FAIL: $name"
  diff <(printf '%s\n' "$expected") <(printf '%s\n' "$actual") | sed 's/^/  /' || true
  if [ -n "$log" ] && [ -s "$log" ]; then
    echo "  $log:"
    sed 's/^/  | /' "$log"
  fi
}

# run_status COMMAND...: the exit status on the first line, then what the command printed on its
# standard output and standard error.
run_status() {
  local output status=0
  output=$("$@" 2>&1) || status=$?
  printf '%s\n%s' "$status" "$output"
}

# window_smoke PROGRAM MODULE LOG ARGUMENT...: starts the program's window (Qt offscreen) with the
# arguments, and tells whether the module file was mapped into the process and whether the window
# was still up a second later; then ends the program. Its output goes to LOG.
window_smoke() {
  local program=$1 module=$2 log=$3 pid mapped=no running=no
  shift 3
  QT_QPA_PLATFORM=offscreen "$program" "$@" >"$log" 2>&1 &
  pid=$!
  for _ in $(seq 1 200); do
    grep -qF "$module" "/proc/$pid/maps" 2>/dev/null && mapped=yes && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  sleep 1
  kill -0 "$pid" 2>/dev/null && running=yes
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  echo "mapped=$mapped running=$running"
}

finish() {
  echo "$passed_checks passed, $failed_checks failed"
  [ "$failed_checks" -eq 0 ]
}
