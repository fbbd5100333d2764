#!/usr/bin/env bash
# What a take-over costs: the real store running the pellow executable as its
# workers against the BlueZ mock (the engine's own share), a take-over from
# `pellow --switch` in a running Pellow against bluetoothctl for 1 to 30
# devices, and memory, threads and descriptors across SWITCHES switches
# between two computers. BUILD names the build folder; RUNS the take-overs of
# each size.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD="${BUILD:-build}"
RUNS="${RUNS:-3}"
SWITCHES="${SWITCHES:-1000}"

(
  trap 'stop_mock_bluez' EXIT
  source bench/mock-bluez.sh
  # Log lines go to standard error; the figures to standard output.
  "$BUILD/bench/switching/switching_bench" "$BUILD/pellow" 15 2>/dev/null
)
echo "(pellow --switch as built on this branch: its own start is part of every figure)"
/usr/bin/python3 bench/switching/takeover.py "$BUILD/pellow" "$RUNS"
status=0
/usr/bin/python3 bench/switching/switches.py "$BUILD/pellow" "$SWITCHES" || status=$?
# 77: the machine cannot make the network namespaces; the script said why.
[ "$status" -eq 0 ] || [ "$status" -eq 77 ]
