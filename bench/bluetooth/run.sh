#!/usr/bin/env bash
# A worker listPaired run against the BlueZ mock, beside a bare /bin/true spawn,
# bluetoothctl listing the same paired devices from the same mock, and two
# start-up floors: a process that only loads the worker's libraries (those of
# the pellow executable), and one that loads application mode's (Qt with
# Widgets, as the module does) and makes an application object.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD="${BUILD:-build}"
RUNS="${RUNS:-200}"
bench="$BUILD/bench/bluetooth/bluetooth_spawn_bench"

trap 'stop_mock_bluez' EXIT
source bench/mock-bluez.sh

commands=("/bin/true=/bin/true" "pellow worker listPaired=$BUILD/pellow --pellow-bluetooth-worker listPaired")
if command -v bluetoothctl >/dev/null; then
  commands+=("bluetoothctl devices Paired=$(command -v bluetoothctl) devices Paired")
else
  echo "bluetoothctl is not installed (Debian package bluez): its figure is left out"
fi
commands+=("start-up floor, worker's libraries=$BUILD/bench/bluetooth/bluetooth_floor_worker_libraries"
           "start-up floor, application's libraries=$BUILD/bench/bluetooth/bluetooth_floor_application_libraries")
"$bench" "$RUNS" "${commands[@]}"
