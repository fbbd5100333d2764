#!/usr/bin/env bash
# For `make run`: starts avahi-daemon when it is installed but not running,
# so that Pellow can publish itself and find its peer on the network. Says
# what it does, and never fails the run.
daemon=$(command -v avahi-daemon || command -v /usr/sbin/avahi-daemon) || exit 0
"$daemon" --check 2>/dev/null && exit 0

echo "avahi-daemon is installed but not running: starting it for service discovery"
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  # A password is asked for only where someone can type it.
  if [ -t 0 ]; then sudo=(sudo); else sudo=(sudo -n); fi
fi
if [ -d /run/systemd/system ]; then
  start=(systemctl start avahi-daemon.service)
else
  start=("$daemon" --daemonize)
fi
if output=$("${sudo[@]}" "${start[@]}" 2>&1); then
  for _ in $(seq 50); do
    if "$daemon" --check 2>/dev/null; then
      echo "avahi-daemon started"
      exit 0
    fi
    sleep 0.1
  done
fi
output=${output//$'\n'/ }
echo "Could not start avahi-daemon${output:+ ($output)}; Pellow runs without service discovery" >&2
exit 0
