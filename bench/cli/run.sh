#!/usr/bin/env bash
# The command line as a user pays for it: `pellow --status`, `--switch` and
# `--release` against a running Pellow, beside `gdbus call` of the same
# method of Pellow's session bus interface, interleaved in one run, three
# runs. Goal: each option at most 1.5x its gdbus call (median wall time of
# start, answer and exit). BUILD names the build folder, RUNS the calls of
# each command in a run.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD="${BUILD:-build}"
RUNS="${RUNS:-200}"
GOAL=1.5
bench="$BUILD/bench/bluetooth/bluetooth_spawn_bench"

dir="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT

mkdir -m 700 "$dir/runtime" "$dir/config"
dbus-daemon --session --nofork --print-address=1 >"$dir/bus" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$dir/bus" ] && break; sleep 0.05; done
export DBUS_SESSION_BUS_ADDRESS="$(head -n1 "$dir/bus")" DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent \
  XDG_RUNTIME_DIR="$dir/runtime" XDG_CONFIG_HOME="$dir/config" QT_QPA_PLATFORM=offscreen
unset DISPLAY WAYLAND_DISPLAY

"$BUILD/pellow" >"$dir/pellow.log" 2>&1 &
pids+=($!)
gdbus="$(command -v gdbus) call --session -d io.github.quendal.Pellow -o /io/github/quendal/Pellow -m io.github.quendal.Pellow"
for _ in $(seq 200); do
  "$BUILD/pellow" --status >/dev/null 2>&1 && $gdbus.Status >/dev/null 2>&1 && break
  sleep 0.05
done

echo "Command line: median wall time of start, answer and exit, $RUNS calls each, interleaved"
echo "goal: pellow --switch, --release and --status each at most ${GOAL}x gdbus call of the same method"
cores=$(nproc)
for run in 1 2 3; do
  load=$(cut -d' ' -f1 /proc/loadavg)
  "$bench" "$RUNS" "gdbus Status=$gdbus.Status" "pellow --status=$BUILD/pellow --status" \
    "gdbus Switch=$gdbus.Switch" "pellow --switch=$BUILD/pellow --switch" \
    "gdbus Release=$gdbus.Release" "pellow --release=$BUILD/pellow --release" >"$dir/run"
  # "  LABEL   12.34 ms   1.0x ..." -> "LABEL<TAB>12.34"
  sed -n 's/^  \(.*[^ ]\) \+\([0-9.]\+\) ms .*/\1\t\2/p' "$dir/run" >"$dir/figures.$run"
  awk -F'\t' -v run="$run" -v load="$load" -v cores="$cores" '
    { ms[$1] = $2 }
    END {
      line = sprintf("run %d (load %s on %d cores%s):", run, load, cores, load > cores / 2 ? ", busy" : "")
      n = split("Status Switch Release", method, " ")
      option["Status"] = "--status"; option["Switch"] = "--switch"; option["Release"] = "--release"
      for (i = 1; i <= n; ++i) {
        m = method[i]; p = ms["pellow " option[m]]; g = ms["gdbus " m]
        line = line sprintf(" %s %.2f ms vs gdbus %.2f ms = %.2fx;", option[m], p, g, g > 0 ? p / g : 0)
      }
      print line
    }' "$dir/figures.$run"
  if grep -q "failed" "$dir/run"; then grep "failed" "$dir/run"; fi
done

# The verdict: per option, the median of the three runs' ratios.
cat "$dir"/figures.* | awk -F'\t' -v goal="$GOAL" '
  { ms[$1, ++count[$1]] = $2 }
  END {
    split("Status Switch Release", method, " ")
    option["Status"] = "--status"; option["Switch"] = "--switch"; option["Release"] = "--release"
    worst = 0
    for (i = 1; i <= 3; ++i) {
      m = method[i]
      for (r = 1; r <= 3; ++r) ratio[r] = ms["gdbus " m, r] > 0 ? ms["pellow " option[m], r] / ms["gdbus " m, r] : 99
      # median of three
      a = ratio[1]; b = ratio[2]; c = ratio[3]
      med = (a > b) ? ((b > c) ? b : ((a > c) ? c : a)) : ((a > c) ? a : ((b > c) ? c : b))
      text = text sprintf(" %s %.2fx", option[m], med)
      if (med > worst) worst = med
    }
    printf "verdict: command line %s (goal %sx gdbus call; median of 3 runs:%s)\n", worst <= goal ? "met" : "missed", goal, text
  }'
