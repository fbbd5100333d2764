# Sourced by the benchmarks that run the worker: a private bus standing in for
# the system bus, Pellow's BlueZ mock on it, and an adapter with three paired
# devices (AA:BB:CC:DD:EE:01 to 03). The caller's EXIT trap must call
# stop_mock_bluez.

mock_tmp="$(mktemp -d)"
mock_pids=()
stop_mock_bluez() {
  for pid in "${mock_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$mock_tmp"
}

dbus-daemon --session --nofork --print-address=1 >"$mock_tmp/address" 2>/dev/null &
mock_pids+=($!)
for _ in $(seq 100); do [ -s "$mock_tmp/address" ] && break; sleep 0.05; done
DBUS_SYSTEM_BUS_ADDRESS="$(head -n1 "$mock_tmp/address")"
export DBUS_SYSTEM_BUS_ADDRESS DBUS_SESSION_BUS_ADDRESS="$DBUS_SYSTEM_BUS_ADDRESS"

/usr/bin/python3 -m dbusmock --template tests/fixtures/bluez/pellow_bluez.py >/dev/null 2>&1 &
mock_pids+=($!)
has_bluez() {
  dbus-send --system --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.bluez 2>/dev/null | grep -q true
}
for _ in $(seq 200); do has_bluez && break; sleep 0.05; done

mock() { dbus-send --system --print-reply=literal --dest=org.bluez / "org.bluez.Mock.$1" "${@:2}" >/dev/null; }
mock AddAdapter string:hci0 string:bench
for n in 1 2 3; do
  mock AddDevice string:hci0 "string:AA:BB:CC:DD:EE:0$n" "string:Device $n"
  mock PairDevice string:hci0 "string:AA:BB:CC:DD:EE:0$n" int32:9536
done
