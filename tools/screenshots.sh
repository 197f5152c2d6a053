#!/usr/bin/env bash
# Pictures of every window and dialog, taken under a virtual X server with a window
# manager and a tray host, into build/screenshots/. Look at them after changing a window.
# Settings go to a throw-away folder; nothing of yours is read or changed.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh build desktop
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target mirolvanta gui_screenshots

out=$PWD/build/screenshots
rm -rf "$out"; mkdir -p "$out"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export XDG_CONFIG_HOME=$scratch/config XDG_RUNTIME_DIR=$scratch/runtime
mkdir -p "$XDG_RUNTIME_DIR"; chmod 700 "$XDG_RUNTIME_DIR"

xvfb-run -a -s '-screen 0 1280x800x24 -nolisten tcp' bash -c '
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
  timeout 15 xdotool search --sync --name "^Password Setup$" >/dev/null || true
  sleep 1
  import -window root "$out/00-first-start.png"
  kill "$app" "$tray" "$wm" 2>/dev/null || true
  wait "$app" 2>/dev/null || true
' _ "$out"
ls "$out"
