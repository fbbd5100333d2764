#!/usr/bin/env bash
# The fault suite's flood figures: LAN strangers against one computer's
# listener (1,200 idle connections over a 512-descriptor limit, 5,000
# requests, slow senders, oversized and invalid input) while the saved peer
# measures its HEALTH_CHECK round trip; resident memory before and after.
# Anchor: the same round trip with no flood, from the peer benchmark.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD="${BUILD:-build}"
output=$(/usr/bin/python3 tests/faults/fault_suite.py "$BUILD/pellow" lan_strangers) || status=$?
case "${status:-0}" in
  0) grep '^flood:' <<<"$output" ;;
  77) echo "flood figures skipped: $output" ;;
  *) echo "$output" | tail -20; exit 1 ;;
esac
