#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks what a desktop needs:
# the files, their validity, the list of installed files, and an autostart
# entry that runs the installed executable.
set -euo pipefail
build=$1
scratch=$(mktemp -d)
pid=""
cleanup() { [ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$scratch"; }
trap cleanup EXIT
prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

for file in bin/pellow lib/pellow/pellow-app lib/pellow/libpellow-app.so lib/pellow/libpellow-http.so share/applications/pellow.desktop \
            share/metainfo/io.github.quendal.Pellow.metainfo.xml \
            share/icons/hicolor/scalable/apps/pellow.svg share/icons/hicolor/scalable/status/pellow-circle-dotted.svg \
            share/icons/hicolor/symbolic/apps/pellow-circle-dotted-symbolic.svg \
            share/doc/pellow/README.md share/pellow/installed-files; do
  [ -e "$prefix/$file" ] || { echo "not installed: $file"; exit 1; }
done

if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$prefix/share/applications/pellow.desktop"
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net --pedantic "$prefix/share/metainfo/io.github.quendal.Pellow.metainfo.xml" >/dev/null ||
    appstreamcli validate --no-net "$prefix/share/metainfo/io.github.quendal.Pellow.metainfo.xml"
fi

# The list names exactly the files installed.
diff <(cd "$prefix" && find . \( -type f -o -type l \) | sed 's|^\./||' | sort) \
     <(sort "$prefix/share/pellow/installed-files")

"$prefix/bin/pellow" --version | grep -q '^pellow '

# The first start turns launch at login on, for the installed executable.
home=$scratch/home
mkdir -p "$home" "$scratch/run"
chmod 700 "$scratch/run"
env -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_RUNTIME_DIR="$scratch/run" \
  DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent \
  QT_QPA_PLATFORM=offscreen "$prefix/bin/pellow" >/dev/null 2>&1 &
pid=$!
entry=$home/.config/autostart/pellow.desktop
for _ in $(seq 100); do [ -s "$entry" ] && break; sleep 0.1; done
grep -qx "Exec=$prefix/bin/pellow" "$entry" || { echo "autostart entry does not run $prefix/bin/pellow:"; cat "$entry"; exit 1; }
echo "installed and valid"
