#!/usr/bin/env bash
# The Debian package as CPack makes it from the build, checked as Debian's tools and a user see it.
#
#   debian-package.sh BUILD_DIR VERSION
#
# The file's name, its control fields (dependencies computed from the linked libraries), exactly
# the expected files with their modes, no lintian error, and the packaged program itself: its
# version, and its window opening with the packaged module (Qt offscreen).
set -euo pipefail
source "$(dirname "$0")/check.sh"
build=$1 version=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export LC_ALL=C.UTF-8

# Made in a folder of its own, so that the test leaves no package or staging tree in the build.
cpack -G DEB -B "$scratch/out" --config "$build/CPackConfig.cmake" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; fail "cpack -G DEB failed"; }
arch=$(dpkg --print-architecture)
deb=$scratch/out/mailreader_${version}_${arch}.deb
check "the package's file name" "$(cd "$scratch/out" && ls -- *.deb)" "mailreader_${version}_${arch}.deb"
[ -f "$deb" ] || fail "no $deb"

field() { dpkg-deb -f "$deb" "$1"; }
check "Package" "$(field Package)" mailreader
check "Version" "$(field Version)" "$version"
check "Architecture" "$(field Architecture)" "$arch"
check "Section" "$(field Section)" mail
check "Priority" "$(field Priority)" optional
check "Recommends a font with the captions' characters" "$(field Recommends)" "fonts-noto-cjk | fonts-arphic-uming"
check "the description's first line" "$(field Description | head -1)" "desktop mail reader for one POP3 mailbox"
# Computed by dpkg-shlibdeps: the C and C++ libraries, OpenSSL and libxml2 for the program, Qt for the window;
# each with the least version the binaries need.
field Depends | tr ',' '\n' | sed 's/^ *//' >"$scratch/depends"
for library in libc6 libstdc++6 libssl3 libxml2 libqt6widgets6 libqt6gui6 libqt6core6; do
  check "Depends names $library with a least version" \
    "$(awk -v item="$library (>= " 'index($0, item) == 1' "$scratch/depends" | wc -l)" 1 "$scratch/depends"
done

# Each file with its mode; folders and owners are lintian's to check.
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $1, $6 }' | sort -k2 >"$scratch/files"
check "the package's files" "$(cat "$scratch/files")" "$(
  cat <<'EOF'
-rwxr-xr-x ./usr/bin/mailreader
-rw-r--r-- ./usr/lib/mailreader/mailreader-window.so
-rw-r--r-- ./usr/share/applications/mailreader.desktop
-rw-r--r-- ./usr/share/bash-completion/completions/mailreader
-rw-r--r-- ./usr/share/doc/mailreader/changelog.gz
-rw-r--r-- ./usr/share/doc/mailreader/copyright
-rw-r--r-- ./usr/share/icons/hicolor/scalable/apps/mailreader.svg
-rw-r--r-- ./usr/share/man/man1/mailreader.1.gz
-rw-r--r-- ./usr/share/metainfo/org.example.mailreader.metainfo.xml
EOF
)"

# lintian's errors fail; its warnings and notes are shown.
lintian_status=0
lintian --fail-on error --display-info "$deb" >"$scratch/lintian.log" 2>&1 || lintian_status=$?
cat "$scratch/lintian.log"
check "lintian finds no error" "$lintian_status $(grep -c '^E: ' "$scratch/lintian.log" || true)" "0 0" \
  "$scratch/lintian.log"

# The packaged program, stripped as it is shipped, run from where the package would put it.
dpkg-deb -x "$deb" "$scratch/root"
root=$(realpath "$scratch/root")
check "the packaged --version" "$(run_status "$root/usr/bin/mailreader" --version)" "0
mailreader $version"
check "the packaged window opens with the packaged module" \
  "$(MAILREADER_PASSWORD=unused window_smoke "$root/usr/bin/mailreader" "$root/usr/lib/mailreader/mailreader-window.so" \
    "$scratch/window.log" --host 127.0.0.1 --user nobody)" "mapped=yes running=yes" "$scratch/window.log"

# Built hardened, as the distribution builds its programs: position-independent, relocations
# read-only from the start (full RELRO), a stack protector and checked string functions in use.
has() { if grep -qE "$1"; then echo yes; else echo no; fi; }
for binary in usr/bin/mailreader usr/lib/mailreader/mailreader-window.so; do
  file=$root/$binary
  check "$binary is position-independent" "$(readelf -hW "$file" | has '^ *Type: +DYN')" yes
  check "$binary has a read-only relocation segment" "$(readelf -lW "$file" | has GNU_RELRO)" yes
  check "$binary binds every symbol at start" "$(readelf -dW "$file" | has 'BIND_NOW|FLAGS_1.* NOW')" yes
  check "$binary calls the stack protector" "$(readelf --dyn-syms -W "$file" | has ' __stack_chk_fail')" yes
done
check "the program uses checked string functions" \
  "$(readelf --dyn-syms -W "$root/usr/bin/mailreader" | has ' __[a-z]+_chk(@|$)')" yes

finish
