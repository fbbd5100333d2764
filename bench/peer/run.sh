#!/usr/bin/env bash
# Peer link: the shipped application answering HEALTH_CHECK requests of a bare
# C client beside a blocking C server (the goal's figure), then the transport
# alone in process against bare TCP, a signed PLEASE_RELEASE against an
# unsigned one, and the request over the BLE air fixture.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD="${BUILD:-build}"
RUNS="${RUNS:-3}"

status=0
/usr/bin/python3 bench/peer/requests.py "$BUILD/pellow" "$BUILD" "$RUNS" || status=$?
# 77: the machine cannot make the network namespaces; the script said why.
[ "$status" -eq 0 ] || [ "$status" -eq 77 ]

cmake --build "$BUILD" --target peer_bench >/dev/null
# The transport alone, with its log lines off: Qt's glib event dispatcher (its default), then its own UNIX one.
"$BUILD/bench/peer/peer_bench"
QT_NO_GLIB=1 "$BUILD/bench/peer/peer_bench"
# A signed PLEASE_RELEASE against an unsigned one.
"$BUILD/bench/peer/peer_bench" --signing
# The same request over the BLE air fixture, in a process of its own.
"$BUILD/bench/peer/peer_bench" --over-the-air
