#!/usr/bin/env bash
# Builds the Debian package into a scratch folder and checks it as Debian
# would: stripped programs and modules, no Qt Svg, the copyright file, the
# changelog and manual page, the recommends that Wayland and the network need,
# and no error from lintian.
set -euo pipefail
build=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
(cd "$build" && cpack -G DEB -B "$scratch" >"$scratch/cpack.log" 2>&1) || { cat "$scratch/cpack.log"; exit 1; }
deb=$(ls "$scratch"/pellow_*.deb)
fail() { echo "package: $*"; exit 1; }

size=$(stat -c %s "$deb")
dpkg-deb -x "$deb" "$scratch/root"
for program in usr/bin/pellow usr/lib/pellow/pellow-app usr/lib/pellow/libpellow-app.so usr/lib/pellow/libpellow-http.so; do
  [ -f "$scratch/root/$program" ] || fail "no $program"
  if readelf -S "$scratch/root/$program" | grep -qE '\.debug_|\.symtab'; then
    fail "$program carries debug information or a symbol table"
  fi
done
# Qt Network is the download module's alone: the application loads it for a download only.
if readelf -d "$scratch/root/usr/lib/pellow/libpellow-app.so" | grep -q 'NEEDED.*libQt6Network'; then
  fail "libpellow-app.so links Qt Network"
fi
# Pellow draws its own symbols: Qt Svg is a build's test dependency, not the package's.
if readelf -d "$scratch/root/usr/lib/pellow/libpellow-app.so" | grep -q 'NEEDED.*libQt6Svg'; then
  fail "libpellow-app.so links Qt Svg"
fi
if dpkg-deb -f "$deb" Depends | grep -qi svg; then
  fail "Depends names Qt Svg: $(dpkg-deb -f "$deb" Depends)"
fi
for file in usr/share/doc/pellow/copyright usr/share/doc/pellow/changelog.gz usr/share/man/man1/pellow.1.gz; do
  [ -s "$scratch/root/$file" ] || fail "no $file"
done
recommends=$(dpkg-deb -f "$deb" Recommends)
for package in avahi-daemon qt6-wayland xdg-desktop-portal; do
  grep -qw -- "$package" <<<"$recommends" || fail "Recommends lacks $package: $recommends"
done
if command -v lintian >/dev/null; then
  errors=$(lintian --tag-display-limit 0 "$deb" 2>/dev/null | grep '^E:' || true)
  [ -z "$errors" ] || fail "lintian: $errors"
fi
# The installed tree works from the package's folders.
"$scratch/root/usr/bin/pellow" --version | grep -q '^pellow ' || fail "the packaged pellow does not run"
echo "package: $(basename "$deb"), $size bytes"
