#!/usr/bin/env bash
# A worker listPaired run against the BlueZ mock, beside a bare /bin/true spawn,
# bluetoothctl listing the same paired devices from the same mock, and two
# start-up floors: a process that only loads the pellow executable's libraries
# (or just those the worker's code needs) and makes an application object.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD="${BUILD:-build}"
RUNS="${RUNS:-200}"
bench="$BUILD/bench/bluetooth/bluetooth_spawn_bench"

tmp="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

dbus-daemon --session --nofork --print-address=1 >"$tmp/address" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$tmp/address" ] && break; sleep 0.05; done
DBUS_SYSTEM_BUS_ADDRESS="$(head -n1 "$tmp/address")"
export DBUS_SYSTEM_BUS_ADDRESS DBUS_SESSION_BUS_ADDRESS="$DBUS_SYSTEM_BUS_ADDRESS"

/usr/bin/python3 -m dbusmock --template tests/fixtures/bluez/pellow_bluez.py >/dev/null 2>&1 &
pids+=($!)
has_bluez() {
  dbus-send --system --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.bluez 2>/dev/null | grep -q true
}
for _ in $(seq 200); do has_bluez && break; sleep 0.05; done

mock() { dbus-send --system --print-reply=literal --dest=org.bluez / "org.bluez.Mock.$1" "${@:2}" >/dev/null; }
mock AddAdapter string:hci0 string:bench
for n in 1 2 3; do
  mock AddDevice string:hci0 "string:AA:BB:CC:DD:EE:0$n" "string:Device $n"
  mock PairDevice string:hci0 "string:AA:BB:CC:DD:EE:0$n" int32:9536
done

commands=("/bin/true=/bin/true" "pellow worker listPaired=$BUILD/pellow --pellow-bluetooth-worker listPaired")
if command -v bluetoothctl >/dev/null; then
  commands+=("bluetoothctl devices Paired=$(command -v bluetoothctl) devices Paired")
else
  echo "bluetoothctl is not installed (Debian package bluez): its figure is left out"
fi
commands+=("start-up floor, pellow's libraries=$BUILD/bench/bluetooth/bluetooth_floor_all_libraries"
           "start-up floor, worker's libraries=$BUILD/bench/bluetooth/bluetooth_floor_worker_libraries")
"$bench" "$RUNS" "${commands[@]}"
