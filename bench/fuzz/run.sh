#!/usr/bin/env bash
# Fuzzes every target in fuzz/ (one per folder of fuzz/corpus/) for
# FUZZ_SECONDS (default 180), FUZZ_JOBS at a time, each on a temporary copy
# of its corpus with its findings in that temporary folder: nothing new lands
# in the source tree or the build folder but the fuzz build itself
# ($BUILD/fuzz, with clang). Goal: no crash in the whole run of each target.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD="${BUILD:-build}"
seconds="${FUZZ_SECONDS:-180}"
fuzz_build="$(realpath -m "$BUILD/fuzz")"
targets=()
for corpus in fuzz/corpus/*/; do
  targets+=("$(basename "$corpus")")
done
jobs="${FUZZ_JOBS:-$(( $(nproc) / 2 < ${#targets[@]} ? $(nproc) / 2 : ${#targets[@]} ))}"
[ "$jobs" -ge 1 ] || jobs=1

if ! command -v clang++ >/dev/null; then
  echo "fuzz runs skipped: clang++ is not installed (scripts/install-deps.sh installs it)"
  exit 0
fi
[ -f "$fuzz_build/build.ninja" ] ||
  cmake -S fuzz -B "$fuzz_build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$fuzz_build" -j "$(nproc)" >/dev/null

scratch=$(mktemp -d -t pellow-fuzz-XXXXXX)
trap 'rm -rf "$scratch"' EXIT

# One target: its figures on one line in $scratch/<name>.result.
fuzz_one() {
  local name=$1 work="$scratch/$1"
  mkdir -p "$work/artifacts"
  cp -r "fuzz/corpus/$name" "$work/corpus"
  local before status=0
  before=$(find "$work/corpus" -type f | wc -l)
  (cd "$work" && "$fuzz_build/${name}_fuzzer" -max_total_time="$seconds" -rss_limit_mb=2048 \
     -print_final_stats=1 -artifact_prefix="$work/artifacts/" "$work/corpus" >"$work/log" 2>&1) || status=$?
  local runs coverage crashes after
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log" | tail -1)
  coverage=$(grep -o 'cov: [0-9]*' "$work/log" | tail -1 | cut -d' ' -f2)
  after=$(find "$work/corpus" -type f | wc -l)
  crashes=$(find "$work/artifacts" -type f | wc -l)
  [ "$status" -eq 0 ] || [ "$crashes" -gt 0 ] || crashes=1
  local verdict="met"
  if [ "$crashes" -gt 0 ]; then
    verdict="NOT MET (kept: $work)"
  fi
  printf '%-16s %10s runs in %s s, coverage %5s, corpus %3s -> %4s; crashes %s (goal 0): %s\n' \
    "$name" "${runs:-0}" "$seconds" "${coverage:-?}" "$before" "$after" "$crashes" "$verdict" >"$scratch/$name.result"
}

echo "fuzzing ${#targets[@]} targets for $seconds s each, $jobs at a time"
running=0
for name in "${targets[@]}"; do
  fuzz_one "$name" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait || true
failed=0
for name in "${targets[@]}"; do
  cat "$scratch/$name.result"
  grep -q ': met$' "$scratch/$name.result" || failed=1
done
if [ "$failed" -ne 0 ]; then
  trap - EXIT
  echo "findings kept under $scratch"
  exit 1
fi
