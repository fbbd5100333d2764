#!/usr/bin/env bash
# scripts/install-deps.sh against stand-ins for the package tools: while
# another package manager holds apt's locks it waits instead of failing.
set -euo pipefail
script="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fakes="$work/bin"
mkdir "$fakes"

# One package is missing.
cat >"$fakes/dpkg-query" <<'FAKE'
#!/usr/bin/env bash
[ "${*: -1}" = cmake ] && exit 1
printf 'install ok installed'
FAKE
# The package lists' lock is held for the first two updates.
cat >"$fakes/apt-get" <<'FAKE'
#!/usr/bin/env bash
echo "$*" >>"$FAKE_LOG"
if [[ " $* " == *" update "* ]] && [ "$(grep -c ' update' "$FAKE_LOG")" -le 2 ]; then
  echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt-get)" >&2
  exit 100
fi
exit 0
FAKE
printf '#!/bin/sh\nexec "$@"\n' >"$fakes/sudo"
printf '#!/bin/sh\necho "sleep $*" >>"$FAKE_LOG"\n' >"$fakes/sleep"
chmod +x "$fakes"/*

export FAKE_LOG="$work/log"
: >"$FAKE_LOG"
status=0
output=$(PATH="$fakes:$PATH" bash "$script" 2>&1) || status=$?
fail() { echo "FAIL: $*"; echo "--- output:"; echo "$output"; echo "--- calls:"; cat "$FAKE_LOG"; exit 1; }

[ "$status" -eq 0 ] || fail "exit status $status"
[ "$(grep -c ' update' "$FAKE_LOG")" -eq 3 ] || fail "update is not tried again while the lock is held"
grep -q -- '-o DPkg::Lock::Timeout=[1-9][0-9]* install .*cmake' "$FAKE_LOG" || fail "install does not wait for the dpkg lock"
grep -q '^sleep ' "$FAKE_LOG" || fail "no pause between tries"
grep -qi 'waiting' <<<"$output" || fail "nothing says it is waiting"
echo "install-deps waits for the apt locks: passed"
