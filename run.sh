#!/usr/bin/env bash
# Installs what is missing, builds Mirolvanta in Release and starts the window program.
#   ./run.sh [PATH | /m]     a path opens there; /m starts hidden in the tray
# Without a graphical display it shows the command-line program's help instead.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh build
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DMIROLVANTA_BUILD_TESTS=OFF -DMIROLVANTA_BUILD_BENCH=OFF >/dev/null
cmake --build build-release
if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
  echo "run.sh: no graphical display; the command-line program is build-release/bin/mirolvanta-cli" >&2
  exec build-release/bin/mirolvanta-cli --help
fi
exec build-release/bin/mirolvanta "$@"
