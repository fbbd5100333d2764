#!/usr/bin/env bash
# Peer link: request round trip against bare TCP, a signed PLEASE_RELEASE
# against an unsigned one, the HEALTH_CHECK over the BLE air
# fixture against the BlueZ adapters alone, then a bounded fuzz run of
# the message decoder and the listener's framing.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD="${BUILD:-build}"
FUZZ_SECONDS="${FUZZ_SECONDS:-30}"

cmake --build "$BUILD" --target peer_bench >/dev/null
# Qt's glib event dispatcher (its default), then its own UNIX one.
"$BUILD/bench/peer/peer_bench"
QT_NO_GLIB=1 "$BUILD/bench/peer/peer_bench"
# A signed PLEASE_RELEASE against an unsigned one.
"$BUILD/bench/peer/peer_bench" --signing
# The same request over the BLE air fixture, in a process of its own.
"$BUILD/bench/peer/peer_bench" --over-the-air

fuzz_build="$BUILD/fuzz"
cmake -S fuzz -B "$fuzz_build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$fuzz_build" --target peer_message_fuzzer >/dev/null
corpus="$(mktemp -d)"
trap 'rm -rf "$corpus"' EXIT
cp fuzz/corpus/peer_message/* "$corpus/"
echo "fuzzing the message decoder and framing for ${FUZZ_SECONDS} s"
"$fuzz_build/peer_message_fuzzer" -max_total_time="$FUZZ_SECONDS" -max_len=70000 -rss_limit_mb=2048 \
  "$corpus" 2>"$corpus.log" || { tail -40 "$corpus.log"; rm -f "$corpus.log"; exit 1; }
grep -E '^Done [0-9]+ runs' "$corpus.log" || true
rm -f "$corpus.log"
