#!/usr/bin/env bash
# Installs every Debian package the build and the tests need (the package tests' validators and
# cpack's and lintian's tools, the X server, window manager and X tools the desktop test starts the
# packaged program under, the accessibility bus and its Python binding the screen-reader test reads
# the window through; Dovecot, of which the interop tests start a private instance of their
# own, on free loopback ports, needing no system service); with
# --bench also what bench/run.sh builds the micro-benchmarks with and compares the reader with (Google
# Benchmark, curl, Python, GNU time, strace), with --screenshot what scripts/screenshot.sh runs the window
# under and captures it with (Xvfb, xdotool, ...), with --fuzz the clang that builds the fuzz targets.
# Idempotent: when everything is present it installs nothing, prints nothing and asks for no
# privileges; otherwise it says on stderr what it installs, and needs root, asking for it through
# sudo when run as another user.
# It never stops, starts or reconfigures a service of the system, a Dovecot of the user's included.
set -euo pipefail

packages=(
  build-essential cmake pkg-config ninja-build
  libgtest-dev libgmock-dev googletest
  libssl-dev openssl libxml2-dev zlib1g-dev libicu-dev libgsasl-dev libsecret-1-dev
  gnome-keyring dbus-daemon
  qt6-base-dev libqt6widgets6 qt6-qpa-plugins libgl-dev qt6-tools-dev qt6-l10n-tools
  fonts-noto-cjk fonts-arphic-uming fonts-noto-color-emoji
  dovecot-core dovecot-pop3d
  desktop-file-utils appstream man-db lintian dpkg-dev file
  xvfb openbox xdotool x11-utils dbus at-spi2-core python3-pyatspi
)
for option in "$@"; do
  case "$option" in
  --bench) packages+=(libbenchmark-dev curl python3 time strace) ;;
  --screenshot) packages+=(xvfb xauth xdotool x11-apps netpbm) ;;
  --fuzz) packages+=(clang-14 libclang-rt-14-dev) ;;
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
  if command -v sudo >/dev/null 2>&1; then exec sudo "$0" "$@"; fi
  echo "install-deps: run as root to install: ${missing[*]}" >&2
  exit 1
fi
echo "install-deps: installing ${#missing[@]} packages: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
