#!/bin/sh
# Prints what both readings make of the sample mailbox and the fuzz corpora of the body reading, the
# part reader, the decoders (as message bodies) and the POP3 session, with the reading_dump of a build folder (default: build). Run it with the build
# before a change and with the build after it, and compare the two outputs:
#
#     scripts/replay-readings.sh build-before > before.txt
#     scripts/replay-readings.sh build > after.txt && diff before.txt after.txt
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
dump=$build/tests/reading_dump
[ -x "$dump" ] || { echo "no $dump: build the target reading_dump first" >&2; exit 2; }
"$dump" eml "$root"/tests/data/sample-mailbox/*.eml
"$dump" body "$root"/fuzz/corpus/message_body/* "$root"/fuzz/corpus/base64/* "$root"/fuzz/corpus/qp/* \
    "$root"/fuzz/corpus/uue/*
"$dump" part "$root"/fuzz/corpus/part_reader/* "$root"/fuzz/corpus/message_body/*
"$dump" session "$root"/fuzz/corpus/pop3_session/*
