#!/usr/bin/env bash
# The program as an install leaves it: cmake --install to a new prefix, then the installed program
# run from there, as a user runs it, against the interop tests' Dovecot (MAILREADER_DOVECOT_STATE).
#
#   installed-program.sh BUILD_DIR VERSION
#
# Checks --version, --check, the window opening with the module from the prefix (Qt offscreen), and
# that without the installed module the window does not open, even with a module in the current
# folder and on LD_LIBRARY_PATH.
set -euo pipefail
source "$(dirname "$0")/check.sh"
build=$1 version=$2

state=${MAILREADER_DOVECOT_STATE:?run through ctest: the fixture dovecot sets MAILREADER_DOVECOT_STATE}
[ -s "$state/port" ] || fail "no test Dovecot is running ($state/port is missing)"
login=(--host 127.0.0.1 --port "$(cat "$state/port")" --user "$(cat "$state/user")" --password-file "$state/password")

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix=$(realpath "$scratch")/prefix
cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" || { cat "$scratch/install.log"; fail "cmake --install failed"; }
program=$prefix/bin/mailreader
module=$prefix/lib/mailreader/mailreader-window.so
for file in "$program" "$module"; do
  [ -f "$file" ] || fail "the install has no $file"
done

# Everything runs from a folder of its own, so nothing can come from the build tree by chance.
mkdir "$scratch/cwd"
cd "$scratch/cwd"
export TMPDIR=$scratch

check "--version prints the project's version" "$(run_status "$program" --version)" "0
mailreader $version"
check "--check logs in to Dovecot" "$(run_status "$program" "${login[@]}" --check)" "0
連線成功"

# The window: it opens and stays open; the module it maps is the installed one.
check "the window opens with the module from the prefix" \
  "$(window_smoke "$program" "$module" "$scratch/window.log" "${login[@]}")" "mapped=yes running=yes" \
  "$scratch/window.log"

# Without the installed module: a module in the current folder or on LD_LIBRARY_PATH is never
# taken in its place.
mv "$module" "$scratch/cwd/"
check "no installed module: the window does not open, whatever the current folder holds" \
  "$(LD_LIBRARY_PATH=$scratch/cwd QT_QPA_PLATFORM=offscreen run_status "$program" "${login[@]}")" "1
mailreader: the window cannot open: no mailreader-window.so in $prefix/bin or $prefix/lib/mailreader"

finish
