#!/usr/bin/env bash
# Pellow idle beside what a user would otherwise run in the tray: a plain Qt
# Widgets tray program with a popup and no timers, blueman-applet and
# nm-applet. For each: resident and proportional memory with its popup built
# and closed, and the wake-ups (context switches of all threads) over an idle
# stretch, per minute. All four run at once, each on its own X display and
# session bus with a tray host stand-in, so they see the same load.
# Pellow runs as a user who has set it up: two managed devices and a saved
# peer over DNS-SD and TCP that is switched off (its address refuses), so
# the popover opens on its main page and the health check runs. The figures
# are taken once its start-up has settled: the launch auto-connect and its
# retries are over SETTLE_SECONDS after start.
# BUILD names the build folder; IDLE_SECONDS, SETTLE_SECONDS and RUNS change the run.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD="${BUILD:-build}"
IDLE_SECONDS="${IDLE_SECONDS:-60}"
RUNS="${RUNS:-3}"
SETTLE_SECONDS="${SETTLE_SECONDS:-40}"
watcher_template="$PWD/tests/fixtures/desktop/status_notifier_watcher.py"
results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT
PYTHONPATH=scripts/simulation /usr/bin/python3 -c '
import json
from simulation import preferences
devices = [("AA:BB:CC:00:00:01", "Pellow Keyboard"), ("AA:BB:CC:00:00:02", "Pellow Trackpad")]
print(json.dumps(preferences(devices, identity="6F1C2B7E-3D4A-4B5C-8D9E-0F1A2B3C4D5E",
                             peer_identity="1A2B3C4D-5E6F-4A7B-8C9D-0E1F2A3B4C5D", peer_name="Laptop",
                             peer_host="127.0.0.1")))' >"$results/preferences.json"

# Context switches of each thread of a process, one "tid count" a line.
switches() {
  for status in /proc/"$1"/task/*/status; do
    awk -v tid="$(basename "$(dirname "$status")")" \
      '/^(voluntary|nonvoluntary)_ctxt_switches/ { n += $2 } END { print tid, n + 0 }' "$status" 2>/dev/null
  done
}

# The switches between two samples: a thread started in between counts whole.
switches_between() {
  awk 'NR == FNR { before[$1] = $2; next } { total += $2 - before[$1] } END { print total + 0 }' "$1" "$2"
}

# One program idle on its own display and bus; prints "rss_kib pss_kib
# switches", or "failed <reason>" when it did not stay up.
measure() {
  local dir xvfb bus_pid mock app display address item
  dir=$(mktemp -d)
  mkdir -m 700 "$dir/runtime" "$dir/config" "$dir/data"
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$dir/display" 2>/dev/null &
  xvfb=$!
  while [ ! -s "$dir/display" ]; do sleep 0.05; done
  display=":$(head -n1 "$dir/display")"
  dbus-daemon --session --nofork --print-address=1 >"$dir/bus" 2>/dev/null &
  bus_pid=$!
  while [ ! -s "$dir/bus" ]; do sleep 0.05; done
  address=$(head -n1 "$dir/bus")
  export DISPLAY="$display" DBUS_SESSION_BUS_ADDRESS="$address" DBUS_SYSTEM_BUS_ADDRESS="$address" \
    XDG_RUNTIME_DIR="$dir/runtime" XDG_CONFIG_HOME="$dir/config" XDG_DATA_HOME="$dir/data" \
    XDG_CACHE_HOME="$dir/data" HOME="$dir" QT_QPA_PLATFORM=xcb
  /usr/bin/python3 -m dbusmock --template "$watcher_template" >/dev/null 2>&1 &
  mock=$!
  until gdbus introspect --session --dest org.kde.StatusNotifierWatcher --object-path /StatusNotifierWatcher \
    >/dev/null 2>&1; do sleep 0.1; done
  if [ "$1" = "$BUILD/pellow" ]; then
    mkdir -p "$dir/config/pellow"
    cp "$results/preferences.json" "$dir/config/pellow/quendal.pellow.app.macos.json"
  fi
  "$@" >"$dir/log" 2>&1 &
  app=$!
  # A Qt tray's popup is shown once through its tray item, then closed.
  if [ "$1" != blueman-applet ] && [ "$1" != nm-applet ]; then
    item=""
    for _ in $(seq 100); do
      item=$(gdbus call --session --dest org.kde.StatusNotifierWatcher --object-path /StatusNotifierWatcher \
        --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierWatcher RegisteredStatusNotifierItems |
        sed -n "s/.*\['\([^']*\)'.*/\1/p")
      [ -n "$item" ] && break
      sleep 0.1
    done
    if [ -n "$item" ]; then
      gdbus call --session --dest "$item" --object-path /StatusNotifierItem \
        --method org.kde.StatusNotifierItem.Activate 0 0 >/dev/null
      sleep 1
      gdbus call --session --dest "$item" --object-path /StatusNotifierItem \
        --method org.kde.StatusNotifierItem.ContextMenu 0 0 >/dev/null
    else
      echo "no tray item from $1: the popup was not shown" >&2
    fi
  fi
  sleep "$SETTLE_SECONDS"
  if kill -0 "$app" 2>/dev/null; then
    local rss pss
    rss=$(awk '/^VmRSS/ { print $2 }' /proc/"$app"/status)
    pss=$(awk '/^Pss:/ { print $2 }' /proc/"$app"/smaps_rollup)
    switches "$app" >"$dir/before"
    sleep "$IDLE_SECONDS"
    switches "$app" >"$dir/after"
    if kill -0 "$app" 2>/dev/null; then
      echo "$rss $pss $(switches_between "$dir/before" "$dir/after")"
    else
      echo "failed it exited while idle: $(tail -n1 "$dir/log")"
    fi
  else
    echo "failed it did not start headless: $(tail -n1 "$dir/log")"
  fi
  kill "$app" "$mock" "$bus_pid" "$xvfb" 2>/dev/null || true
  wait "$app" "$mock" "$bus_pid" "$xvfb" 2>/dev/null || true
  rm -rf "$dir"
}

names=(Pellow "plain Qt tray" blueman-applet nm-applet)
commands=("$BUILD/pellow" "$BUILD/bench/ui/bare_tray" blueman-applet nm-applet)
echo "UI idle, popup built and closed, ${SETTLE_SECONDS} s after start: RSS / PSS in MiB, wake-ups per minute over ${IDLE_SECONDS} s"
for run in $(seq "$RUNS"); do
  pids=()
  for i in "${!commands[@]}"; do
    if command -v "${commands[$i]}" >/dev/null; then
      measure "${commands[$i]}" >"$results/$run.$i" &
      pids+=($!)
    else
      echo "failed not installed" >"$results/$run.$i"
    fi
  done
  wait "${pids[@]}"
  line="run $run:"
  for i in "${!commands[@]}"; do
    read -r rss pss cs <"$results/$run.$i"
    if [ "$rss" = failed ]; then
      line+=" | ${names[$i]}: $pss $cs"
    else
      line+=$(awk -v n="${names[$i]}" -v r="$rss" -v p="$pss" -v c="$cs" -v s="$IDLE_SECONDS" \
        'BEGIN { printf " | %s %.1f / %.1f, %.1f", n, r / 1024, p / 1024, c * 60 / s }')
    fi
  done
  echo "$line | load $(cut -d' ' -f1-3 /proc/loadavg)"
done

# Medians over the runs; the verdicts compare Pellow with the plain Qt tray of the same runs.
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
column() { for run in $(seq "$RUNS"); do awk -v f="$2" '$1 != "failed" { print $f }' "$results/$run.$1"; done; }
pellow_wakes=$(column 0 3 | median)
pellow_pss=$(column 0 2 | median)
pellow_rss=$(column 0 1 | median)
bare_pss=$(column 1 2 | median)
bare_rss=$(column 1 1 | median)
if [ -z "$pellow_pss" ] || [ -z "$bare_pss" ]; then
  echo "verdict: idle wake-ups missed: Pellow or the plain Qt tray did not stay up in any run"
  echo "verdict: idle memory missed: Pellow or the plain Qt tray did not stay up in any run"
  exit 0
fi
awk -v w="$pellow_wakes" -v s="$IDLE_SECONDS" -v p="$pellow_pss" -v b="$bare_pss" -v pr="$pellow_rss" -v br="$bare_rss" 'BEGIN {
  per_minute = w * 60 / s
  printf "verdict: idle wake-ups %s: Pellow %.1f per minute (goal at most 5)\n", (per_minute <= 5 ? "met" : "missed"), per_minute
  printf "verdict: idle memory %s: Pellow PSS %.1f MiB, %.2fx the plain Qt tray (goal at most 1.2x); RSS %.1f MiB, %.2fx\n",
         (p <= 1.2 * b ? "met" : "missed"), p / 1024, p / b, pr / 1024, pr / br
}'
