#!/usr/bin/env bash
# Checks that the includes under src/ point one way: each file includes only
# from its own layer or the layers below it (README.md, "Layout"). Prints
# every include that points up and fails if there is one.
# Usage: check-layers.sh [SRC_DIR]   (default: the src/ beside this script)
set -euo pipefail
src="${1:-$(dirname "$0")/../src}"
cd "$src"

# Sets LAYER to the layer of a file or an included path, by its folder.
layer() {
  case "$1" in
    core/*) LAYER=core ;;
    platform/linux/*) LAYER=adapters ;;
    platform/*) LAYER=platform ;;
    bluetooth/*) LAYER=bluetooth ;;
    peer/protocol/*) LAYER=protocol ;;
    peer/tcp/*) LAYER=tcp ;;
    peer/ble/*) LAYER=ble ;;
    peer/*) LAYER=peer ;;
    switching/*) LAYER=switching ;;
    app/*) LAYER=app ;;
    ui/style/*) LAYER=uistyle ;;
    ui/icons/*) LAYER=uiicons ;;
    ui/widgets/*) LAYER=uiwidgets ;;
    ui/popover/*) LAYER=popover ;;
    ui/setup/*) LAYER=setup ;;
    ui/about/*) LAYER=about ;;
    ui/update/*) LAYER=uiupdate ;;
    ui/tray/*) LAYER=tray ;;
    ui/*/*) LAYER=unknown ;;
    ui/*) LAYER=ui ;;
    module/*) LAYER=module ;;
    *) LAYER=unknown ;;
  esac
}

# What each layer may include: itself and what lies below it. The adapters
# are reached only from app/, which wires them in; the transports only from
# app/ too, which chooses them. In the user interface the style, the symbols
# and the widgets lie under the pages, which know nothing of each other: the
# files at ui/ itself put them together.
lower="core platform adapters bluetooth protocol peer tcp ble switching app"
kit="$lower uistyle uiicons uiwidgets"
pages="popover setup about uiupdate tray"
declare -A below=(
  [core]="core"
  [platform]="core platform"
  [adapters]="core platform adapters"
  [bluetooth]="core platform bluetooth"
  [protocol]="core protocol"
  [peer]="core platform protocol peer"
  [tcp]="core platform protocol peer tcp"
  [ble]="core platform protocol peer ble"
  [switching]="core platform bluetooth protocol peer switching"
  [app]="core platform adapters bluetooth protocol peer tcp ble switching app"
  [uistyle]="$lower uistyle"
  [uiicons]="$lower uistyle uiicons"
  [uiwidgets]="$kit"
  [popover]="$kit popover"
  [setup]="$kit setup"
  [about]="$kit about"
  [uiupdate]="$kit uiupdate"
  [tray]="$kit tray"
  [ui]="$kit $pages ui"
  [module]="$kit $pages ui module"
)

upward=0
while IFS= read -r file; do
  layer "$file"
  own="$LAYER"
  if [ "$own" = unknown ]; then
    echo "$file: in no layer"
    upward=1
    continue
  fi
  while IFS= read -r included; do
    # A name without a folder is a file beside this one.
    case "$included" in
      ../*|*/../*) echo "$file includes $included: write includes from src/"; upward=1; continue ;;
      */*) ;;
      *) continue ;;
    esac
    layer "$included"
    theirs="$LAYER"
    if [[ " ${below[$own]} " != *" $theirs "* ]]; then
      echo "$file includes $included: $own may not include from $theirs"
      upward=1
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(find . -type f \( -name '*.h' -o -name '*.cpp' \) | sed 's|^\./||' | sort)

[ "$upward" -eq 0 ] && echo "includes point one way"
exit "$upward"
