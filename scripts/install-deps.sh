#!/usr/bin/env bash
# Installs the Debian packages Pellow needs to build, run and test.
# Only what is missing is installed; safe to run again.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev
  libsystemd-dev libavahi-client-dev libssl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  dbus dbus-daemon python3-dbusmock python3-dbus python3-gi
  bluez avahi-daemon avahi-utils iproute2 nftables
  clang libclang-rt-14-dev
  libxcb1-dev libxcb-keysyms1-dev x11proto-dev
  xvfb xdotool desktop-file-utils appstream
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
# No recommends: libnss-mdns would edit /etc/nsswitch.conf.
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
