#!/usr/bin/env bash
# Prints what a take-over costs Pellow: the real store running the pellow
# executable as its workers against the BlueZ mock, for 1 and 3 devices.
# BUILD names the build folder, RUNS the take-overs of each size.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD="${BUILD:-build}"
RUNS="${RUNS:-15}"

trap 'stop_mock_bluez' EXIT
source bench/mock-bluez.sh

# Log lines go to standard error; the figures to standard output.
"$BUILD/bench/switching/switching_bench" "$BUILD/pellow" "$RUNS" 2>/dev/null
