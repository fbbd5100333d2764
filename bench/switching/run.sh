#!/usr/bin/env bash
# Prints what Pellow adds to a take-over. BUILD names the build folder.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD="${BUILD:-build}"
# Log lines go to standard error; the figures to standard output.
"$BUILD/bench/switching/switching_bench" 2>/dev/null
