#!/usr/bin/env bash
# The installed data files as the desktop's and Debian's tools read them, and as a user meets them.
#
#   data-files.sh PACKAGING_DIR PROGRAM VERSION
#
# The menu entry and the AppStream metadata pass their validators; the manual page renders without
# a warning; the manual page and the bash completion know every option --help lists; the manual
# page, the metadata and the Debian changelog carry the project's version; the completion
# completes what it should; the page and the README name the same ways of logging in.
set -euo pipefail
source "$(dirname "$0")/check.sh"
data=$1 program=$2 version=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export LC_ALL=C.UTF-8

# A validator passes when it exits with 0 and, for these two, says nothing or only that it passed.
check "desktop-file-validate" "$(run_status desktop-file-validate "$data/mailreader.desktop" 2>&1)" "0"
run_status appstreamcli validate --no-net "$data/org.example.mailreader.metainfo.xml" >"$scratch/appstream.log" 2>&1
check "appstreamcli validate" "$(head -1 "$scratch/appstream.log")" "0" "$scratch/appstream.log"

# The way lintian renders a page: every warning of groff and of man's own checks shows on stderr.
man_status=0
man --warnings -E UTF-8 -l -Tutf8 -Z "$data/mailreader.1" >/dev/null 2>"$scratch/man.log" || man_status=$?
check "the manual page renders without warnings" "$(printf '%s\n%s' "$man_status" "$(cat "$scratch/man.log")")" "0"
MANWIDTH=100 man -l "$data/mailreader.1" >"$scratch/page.txt" 2>/dev/null

# Every option of --help: the page describes it and the completion offers it.
mapfile -t options < <("$program" --help | grep -o -- '--[a-z][a-z-]*' | sort -u)
[ ${#options[@]} -gt 3 ] || fail "found no options in $program --help"
source "$data/mailreader.bash-completion"
# complete WORD...: what the completion offers for the command line "mailreader WORD...", the cursor
# at the end of the last word; "=" as a word of its own, as bash splits "--option=value".
complete_line() {
  COMP_WORDS=(mailreader "$@")
  COMP_CWORD=$#
  COMPREPLY=()
  _mailreader
  printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//'
}
offered=" $(complete_line '') "
for option in "${options[@]}"; do
  check "the page describes $option" "$(grep -q -- "^ *$option\b" "$scratch/page.txt" && echo yes || echo no)" yes
  check "the completion offers $option" "$([[ $offered == *" $option "* ]] && echo yes || echo no)" yes
done

touch "$scratch/ca-one.pem" "$scratch/ca-two.pem"
cases=(
  "option prefix|--ti|--timeout"
  "two options share a prefix|--v|--version --view"
  "security values|--security;|none stls tls"
  "security value prefix|--security;st|stls"
  "reading values|--reading;|design full"
  "security value after =|--security;=|none stls tls"
  "security value after = with a prefix|--security;=;t|tls"
  "a file for --ca-file|--ca-file;$scratch/ca-|$scratch/ca-one.pem $scratch/ca-two.pem"
  "a file after --config=|--config;=;$scratch/ca-t|$scratch/ca-two.pem"
  "nothing for a host name|--host;|"
  "nothing for a message number|--list;--view;|"
  "options after a value|--host;pop.example;--us|--user"
)
for row in "${cases[@]}"; do
  IFS='|' read -r name line expected <<<"$row"
  IFS=';' read -r -a words <<<"$line"
  [[ $line == *';' ]] && words+=('')
  check "completion: $name" "$(complete_line "${words[@]}")" "$expected"
done

# How the program logs in, as the page and the README say it ("logs in with ..." up to the end of the
# sentence or clause): a login added to one must be added to the other.
logins() { tr '\n' ' ' <"$1" | tr -s ' ' | grep -o 'logs in with [^.,;]*' | head -1; }
readme_logins=$(logins "$data/../README.md")
[ -n "$readme_logins" ] || fail "the README does not say how the program logs in (\"logs in with ...\")"
check "the page names the README's logins" "$(logins "$scratch/page.txt")" "$readme_logins"

# The version that project() sets, in every file that names it.
check "the page's version" "$(sed -n 's/^\.TH MAILREADER 1 "[^"]*" "mailreader \([^"]*\)".*/\1/p' "$data/mailreader.1")" \
  "$version"
check "the metadata's newest release" \
  "$(grep -o '<release version="[^"]*"' "$data/org.example.mailreader.metainfo.xml" | head -1 | cut -d'"' -f2)" \
  "$version"
check "the Debian changelog's newest entry" "$(dpkg-parsechangelog -l "$data/debian/changelog" -S Version)" "$version"

finish
