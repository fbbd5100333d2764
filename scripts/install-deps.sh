#!/usr/bin/env bash
# Installs the Debian packages Pellow needs to build, run and test; with the
# argument "bench", also the programs the benchmarks measure Pellow against.
# Only what is missing is installed; safe to run again.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev
  libsystemd-dev libavahi-client-dev libsodium-dev libssl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  dbus dbus-daemon python3-dbusmock python3-dbus python3-gi
  bluez avahi-daemon avahi-utils iproute2 nftables procps util-linux mount hostname dbus-bin openssl
  clang clang-format libclang-rt-14-dev
  libxcb1-dev libxcb-keysyms1-dev libxcb-xinput-dev x11proto-dev
  xvfb xdotool trayer desktop-file-utils appstream lintian
  openbox tint2 xfwm4 xfce4-panel x11-utils imagemagick python3-xlib xserver-xorg-core xserver-xorg-video-dummy
  gnome-screensaver xscreensaver dunst xfce4-notifyd
  sway waybar grim qt6-wayland
)
# The tray programs a user would otherwise run, beside Pellow idle.
[ "${1:-}" != bench ] || packages+=(blueman network-manager-gnome)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive

# Another package manager (an automatic update, say) may hold apt's locks:
# wait for it rather than fail.
lock_wait=600
apt_get() { $sudo apt-get -o DPkg::Lock::Timeout=$lock_wait "$@"; }

# apt-get update does not wait for the package lists' own lock: try again.
update_lists() {
  local waited=0 output
  until output=$(apt_get update -q 2>&1); do
    if ! grep -q 'Could not get lock' <<<"$output" || [ "$waited" -ge "$lock_wait" ]; then
      printf '%s\n' "$output" >&2
      return 1
    fi
    [ "$waited" -gt 0 ] || echo "Waiting for another package manager to finish ..." >&2
    sleep 5
    waited=$((waited + 5))
  done
  printf '%s\n' "$output"
}

update_lists
# No recommends: libnss-mdns would edit /etc/nsswitch.conf.
apt_get install -y -q --no-install-recommends "${missing[@]}"
