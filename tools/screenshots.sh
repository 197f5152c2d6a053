#!/usr/bin/env bash
# Pictures of every window and dialog, taken under a virtual X server with a window
# manager and a tray host, into build/screenshots/<set>/. Look at them after changing a
# window. The sets: scale-1 (English, scale factor 1), scale-2 (English, QT_SCALE_FACTOR=2
# on a screen twice as large) and german (LANG=de_DE.UTF-8, scale 1); scale-1.5 is taken
# when named. Name sets to take only those:
#   tools/screenshots.sh [scale-1] [scale-1.5] [scale-2] [german]
# Settings go to a throw-away folder; nothing of yours is read or changed.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh build desktop
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target mirolvanta gui_screenshots

sets=("$@")
[[ ${#sets[@]} -eq 0 ]] && sets=(scale-1 scale-2 german)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# take SET SCALE SCREEN LANGUAGE
take() {
  local set=$1 scale=$2 screen=$3 language=$4
  local out=$PWD/build/screenshots/$set
  rm -rf "$out"; mkdir -p "$out"
  local home=$scratch/$set
  mkdir -p "$home/runtime"; chmod 700 "$home/runtime"
  XDG_CONFIG_HOME=$home/config XDG_RUNTIME_DIR=$home/runtime QT_SCALE_FACTOR=$scale \
  LANG=$language LC_ALL= LC_MESSAGES= LANGUAGE= \
  xvfb-run -a -s "-screen 0 ${screen}x24 -nolisten tcp" bash -c '
    set -euo pipefail
    out=$1
    openbox >/dev/null 2>&1 & wm=$!
    trayer --edge bottom --align right --widthtype request --height 28 --SetDockType true >/dev/null 2>&1 & tray=$!
    timeout 10 xdotool search --sync --classname "^panel$" >/dev/null || true
    export QT_QPA_PLATFORM=xcb
    build/bin/gui_screenshots "$out"
    # The real program on a first start (its own empty settings): the set-up wizard
    # opens before anything else.
    XDG_CONFIG_HOME=$XDG_CONFIG_HOME/first-start build/bin/mirolvanta & app=$!
    timeout 15 xdotool search --sync --name "^(Password Setup|Passwort einrichten)$" >/dev/null || true
    sleep 1
    import -window root "$out/00-first-start.png"
    kill "$app" "$tray" "$wm" 2>/dev/null || true
    wait "$app" 2>/dev/null || true
  ' _ "$out"
  echo "$set:"; ls "$out"
}

for set in "${sets[@]}"; do
  case $set in
    scale-1) take scale-1 1 1280x800 C.UTF-8 ;;
    scale-1.5) take scale-1.5 1.5 1920x1200 C.UTF-8 ;;
    scale-2) take scale-2 2 2560x1600 C.UTF-8 ;;
    german) take german 1 1280x800 de_DE.UTF-8 ;;
    *) echo "screenshots: unknown set '$set'" >&2; exit 2 ;;
  esac
done
