#!/usr/bin/env bash
# What `make run` does. In a desktop session with a Bluetooth adapter: Pellow
# itself, with avahi-daemon started when it is installed but not running.
# Otherwise, or with DEMO=1: the two-computer simulation, which needs root.
set -euo pipefail
cd "$(dirname "$0")/.."
pellow="${BUILD:-build}/pellow"

reason=""
if [ "${DEMO:-}" = 1 ]; then
  reason="DEMO=1"
elif [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  reason="there is no display"
elif ! compgen -G '/sys/class/bluetooth/hci*' >/dev/null; then
  reason="there is no Bluetooth adapter"
fi

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)

if [ -n "$reason" ]; then
  echo "Running the two-computer simulation ($reason)."
  exec "${as_root[@]}" /usr/bin/python3 scripts/simulation/two_computers.py "$pellow"
fi

bash scripts/start-avahi.sh
exec "$pellow"
