#!/usr/bin/env bash
# The benchmarks: whole runs of the reader side by side with its peers against the same private
# Dovecot, then the micro-benchmarks. Not part of the tests (scripts/test.sh does not run it).
#
#   bench/run.sh [--runs N] [--only view|receive|window|scale|micro] [--scratch DIR] [--out FILE]
#
#   --runs N      timed rounds per comparison (default 7); the figures are medians
#   --only WHAT   one group: view (50 MB multipart, 5 MB quoted-printable and 5 MB HTML messages
#                 against curl and Python), receive (2000 messages against a bare TOP/LIST client and
#                 NOOPs), window (Receive in the window, offscreen, against --list, 2000 and 20000
#                 messages; bench/window_receive.py), scale (a cold --list of 200 to 20,000
#                 messages at round trips of 0, 20 and 50 ms against the pipelined floor and Python's
#                 poplib, its system calls, the peak RSS at 100,000; bench/receive_scale.py; not part
#                 of a run without --only) or micro (Google Benchmark: line reading, decoders, header
#                 parsers)
#   --scratch DIR where the generated messages, the servers' state and the outputs go
#                 (default $TMPDIR/mailreader-bench; never inside the repository)
#   --out FILE    also write the report (Markdown) to FILE
#
# It installs what is missing (scripts/install-deps.sh --bench), builds build-bench/ (the project's
# default RelWithDebInfo, with MAILREADER_BENCH=ON), writes the data (bench/make_data.py; kept
# between runs), starts two Dovecots with scripts/dovecot-test-server.sh (one serves the two large
# messages, one the 2000-message mailbox) and stops them by their PID at the end, however it ends.
#
# The machine is shared: as root the whole comparison (servers included, so every contender is
# treated alike) runs at nice -10, which keeps other work from landing in the middle of a run. Set
# BENCH_NICE=0 to leave priorities alone.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

runs=7
only=""
scratch="${TMPDIR:-/tmp}/mailreader-bench"
out=""
while [ $# -gt 0 ]; do
  case "$1" in
  --runs) runs=$2; shift 2 ;;
  --only) only=$2; shift 2 ;;
  --scratch) scratch=$2; shift 2 ;;
  --out) out=$2; shift 2 ;;
  *) echo "usage: $0 [--runs N] [--only view|receive|window|scale|micro] [--scratch DIR] [--out FILE]" >&2; exit 2 ;;
  esac
done
case "$only" in "" | view | receive | window | scale | micro) ;; *) echo "bench: --only view, receive, window, scale or micro" >&2; exit 2 ;; esac
case "$(realpath -m "$scratch")/" in
"$root"/*) echo "bench: the scratch folder must be outside the repository" >&2; exit 2 ;;
esac

./scripts/install-deps.sh --bench

build=${BUILD_DIR:-build-bench}
cmake -S . -B "$build" -G Ninja -DMAILREADER_BENCH=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j2 --target mailreader mailreader_bench bare_client latency_proxy window_receive >&2

mkdir -p "$scratch"
scratch=$(cd "$scratch" && pwd)
report="$scratch/report.md"
: >"$report"

nice_level=${BENCH_NICE:--10}
[ "$(id -u)" -eq 0 ] || nice_level=0
run_nice() { if [ "$nice_level" != 0 ]; then nice -n "$nice_level" "$@"; else "$@"; fi; }

if [ -z "$only" ] || [ "$only" = view ] || [ "$only" = receive ]; then
  echo "bench: writing the messages into $scratch/data" >&2
  /usr/bin/python3 bench/make_data.py "$scratch/data"
  stop_servers() {
    scripts/dovecot-test-server.sh stop "$scratch/view-state" >/dev/null 2>&1 || true
    scripts/dovecot-test-server.sh stop "$scratch/receive-state" >/dev/null 2>&1 || true
  }
  trap stop_servers EXIT
  run_nice scripts/dovecot-test-server.sh start "$scratch/view-state" "$scratch/data/view" >&2
  run_nice scripts/dovecot-test-server.sh start "$scratch/receive-state" "$scratch/data/receive" >&2
  only_arg=()
  [ -n "$only" ] && only_arg=(--only "$only")
  run_nice /usr/bin/python3 bench/compare.py --build "$build" --scratch "$scratch" \
    --view-state "$scratch/view-state" --receive-state "$scratch/receive-state" --runs "$runs" \
    "${only_arg[@]}" --out "$scratch/compare.md" >/dev/null
  cat "$scratch/compare.md" >>"$report"
fi

if [ -z "$only" ] || [ "$only" = window ]; then
  echo "bench: Receive in the window against --list" >&2
  run_nice /usr/bin/python3 bench/window_receive.py --build "$build" --bench-bin "$build/bench" \
    --scratch "$scratch" --runs "$runs" --out "$scratch/window.md" >/dev/null
  { echo ""; cat "$scratch/window.md"; } >>"$report"
fi

if [ "$only" = scale ]; then
  echo "bench: a cold --list of large mailboxes at several round trips" >&2
  run_nice /usr/bin/python3 bench/receive_scale.py --build "$build" --bench-bin "$build/bench" \
    --scratch "$scratch" --runs "$runs" --out "$scratch/scale.md" >/dev/null
  { echo ""; cat "$scratch/scale.md"; } >>"$report"
fi

if [ -z "$only" ] || [ "$only" = micro ]; then
  echo "bench: micro-benchmarks" >&2
  {
    echo ""
    echo "### micro-benchmarks (Google Benchmark)"
    echo ""
    echo '```'
    TMPDIR="$scratch" run_nice "$build/bench/mailreader_bench" --benchmark_min_time=0.2 2>/dev/null
    echo '```'
  } >>"$report"
fi

cat "$report"
if [ -n "$out" ]; then cp "$report" "$out"; fi
