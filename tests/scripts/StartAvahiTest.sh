#!/usr/bin/env bash
# scripts/start-avahi.sh against a stand-in avahi-daemon: started when it is
# installed but not running, and saying so; the run never fails for it.
set -euo pipefail
repo="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fakes="$work/bin"
mkdir "$fakes"

# Running while its state file exists; starting fails when FAKE_START_FAILS is set.
cat >"$fakes/avahi-daemon" <<'FAKE'
#!/usr/bin/env bash
case "$1" in
  --check) [ -e "$FAKE_STATE" ] ;;
  --daemonize)
    echo "start" >>"$FAKE_STATE.calls"
    if [ -n "${FAKE_START_FAILS:-}" ]; then echo "dbus_bus_get_private(): Failed to connect to socket" >&2; exit 255; fi
    touch "$FAKE_STATE" ;;
esac
FAKE
cat >"$fakes/systemctl" <<'FAKE'
#!/usr/bin/env bash
[ "$*" = "start avahi-daemon.service" ] && exec avahi-daemon --daemonize
exit 1
FAKE
printf '#!/bin/sh\n[ "$1" = -n ] && shift\nexec "$@"\n' >"$fakes/sudo"
printf '#!/bin/sh\n' >"$fakes/sleep"
chmod +x "$fakes"/*
export FAKE_STATE="$work/running"

fail() { echo "FAIL: $*"; echo "--- output:"; echo "$output"; exit 1; }
run() {
  status=0
  output=$(PATH="$fakes:$PATH" bash "$repo/scripts/start-avahi.sh" </dev/null 2>&1) || status=$?
  [ "$status" -eq 0 ] || fail "exit status $status"
}

run
[ -e "$FAKE_STATE" ] || fail "not started"
grep -q "starting it" <<<"$output" && grep -q "avahi-daemon started" <<<"$output" || fail "does not say so"

rm "$FAKE_STATE.calls"
run
[ ! -e "$FAKE_STATE.calls" ] && [ -z "$output" ] || fail "a running daemon is started again or talked about"

rm "$FAKE_STATE"
FAKE_START_FAILS=1 run
grep -q "Could not start avahi-daemon (dbus_bus_get_private(): Failed to connect to socket)" <<<"$output" ||
  fail "the failure is not told"

grep -q "^bash scripts/start-avahi.sh$" "$repo/scripts/run.sh" || fail "make run does not start it"
echo "start-avahi starts a stopped avahi-daemon: passed"
