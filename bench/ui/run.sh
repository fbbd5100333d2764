#!/usr/bin/env bash
# Pellow idle beside a bare Qt Widgets tray program with a popup and the same
# two timers: resident memory with the popover built and shown once, and the
# wake-ups (context switches of all threads) over an idle minute. Each program
# runs on its own X display and session bus with a tray host stand-in.
# BUILD names the build folder; IDLE_SECONDS and RUNS change the run.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD="${BUILD:-build}"
IDLE_SECONDS="${IDLE_SECONDS:-60}"
RUNS="${RUNS:-3}"
watcher_template="$PWD/tests/fixtures/desktop/status_notifier_watcher.py"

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

# One program idle on its own display and bus; prints "rss_kib switches".
measure() {
  local dir xvfb bus_pid mock app display address item
  dir=$(mktemp -d)
  mkdir -m 700 "$dir/runtime" "$dir/config"
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$dir/display" 2>/dev/null &
  xvfb=$!
  while [ ! -s "$dir/display" ]; do sleep 0.05; done
  display=":$(head -n1 "$dir/display")"
  dbus-daemon --session --nofork --print-address=1 >"$dir/bus" 2>/dev/null &
  bus_pid=$!
  while [ ! -s "$dir/bus" ]; do sleep 0.05; done
  address=$(head -n1 "$dir/bus")
  export DISPLAY="$display" DBUS_SESSION_BUS_ADDRESS="$address" DBUS_SYSTEM_BUS_ADDRESS="$address" \
    XDG_RUNTIME_DIR="$dir/runtime" XDG_CONFIG_HOME="$dir/config" QT_QPA_PLATFORM=xcb
  /usr/bin/python3 -m dbusmock --template "$watcher_template" >/dev/null 2>&1 &
  mock=$!
  until gdbus introspect --session --dest org.kde.StatusNotifierWatcher --object-path /StatusNotifierWatcher \
    >/dev/null 2>&1; do sleep 0.1; done
  "$@" >/dev/null 2>&1 &
  app=$!
  # The popover is shown once through the tray item, then closed.
  item=""
  for _ in $(seq 100); do
    item=$(gdbus call --session --dest org.kde.StatusNotifierWatcher --object-path /StatusNotifierWatcher \
      --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierWatcher RegisteredStatusNotifierItems |
      sed -n "s/.*\['\([^']*\)'.*/\1/p")
    [ -n "$item" ] && break
    sleep 0.1
  done
  [ -n "$item" ] || echo "no tray item from $1: the popover was not shown" >&2
  if [ -n "$item" ]; then
    gdbus call --session --dest "$item" --object-path /StatusNotifierItem \
      --method org.kde.StatusNotifierItem.Activate 0 0 >/dev/null
    sleep 1
    gdbus call --session --dest "$item" --object-path /StatusNotifierItem \
      --method org.kde.StatusNotifierItem.ContextMenu 0 0 >/dev/null
  fi
  sleep 4
  local rss
  rss=$(awk '/^VmRSS/ { print $2 }' /proc/"$app"/status)
  switches "$app" >"$dir/before"
  sleep "$IDLE_SECONDS"
  switches "$app" >"$dir/after"
  echo "$rss $(switches_between "$dir/before" "$dir/after")"
  kill "$app" "$mock" "$bus_pid" "$xvfb" 2>/dev/null || true
  wait "$app" "$mock" "$bus_pid" "$xvfb" 2>/dev/null || true
  rm -rf "$dir"
}

echo "UI idle: resident memory with the popover shown once, context switches over ${IDLE_SECONDS} s"
echo "goals: Pellow at most 32 MiB; wake-ups at most 1.2x the bare program's"
for run in $(seq "$RUNS"); do
  # Both at once, so they see the same load.
  measure "$BUILD/pellow" >"/tmp/pellow-ui-bench.$$.p" &
  p=$!
  measure "$BUILD/bench/ui/bare_tray" >"/tmp/pellow-ui-bench.$$.b" &
  b=$!
  wait "$p" "$b"
  read -r prss pcs <"/tmp/pellow-ui-bench.$$.p"
  read -r brss bcs <"/tmp/pellow-ui-bench.$$.b"
  rm -f "/tmp/pellow-ui-bench.$$.p" "/tmp/pellow-ui-bench.$$.b"
  awk -v run="$run" -v prss="$prss" -v brss="$brss" -v pcs="$pcs" -v bcs="$bcs" -v load="$(cut -d' ' -f1-3 /proc/loadavg)" \
    'BEGIN { printf "run %d: Pellow %.1f MiB, %d wake-ups | bare tray %.1f MiB, %d wake-ups | ratio %.2fx | load %s\n",
             run, prss / 1024, pcs, brss / 1024, bcs, (bcs > 0 ? pcs / bcs : 0), load }'
done
