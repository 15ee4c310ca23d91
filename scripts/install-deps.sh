#!/usr/bin/env bash
# Installs every Debian package the build, the tests, the interop tests and the package tests need
# (the package tests: the validators of the menu entry, the metadata and the manual page, and the
# tools of cpack and lintian); with --bench also what bench/run.sh compares the reader with and
# measures it by (curl, Python, GNU time), with --screenshot what scripts/screenshot.sh clicks and
# captures the window with.
# Idempotent: when everything is present it installs nothing and prints nothing.
set -euo pipefail

packages=(
  build-essential cmake pkg-config ninja-build
  clang-14 libclang-rt-14-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libssl-dev
  qt6-base-dev libqt6widgets6 qt6-qpa-plugins libgl-dev
  fonts-noto-cjk fonts-arphic-uming
  dovecot-core dovecot-pop3d
  xvfb xauth
  openssl valgrind
  desktop-file-utils appstream man-db lintian dpkg-dev file
)
for option in "$@"; do
  case "$option" in
  --bench) packages+=(curl python3 time) ;;
  --screenshot) packages+=(xdotool x11-apps netpbm) ;;
  *)
    echo "install-deps: unknown option $option" >&2
    exit 2
    ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: run as root to install: ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
# Dovecot's package enables a system service; the tests start their own private instance.
if command -v systemctl >/dev/null 2>&1; then systemctl disable --now dovecot >/dev/null 2>&1 || true; fi
