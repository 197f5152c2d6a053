#!/usr/bin/env bash
# Installs what is missing, builds Mirolvanta in Release and starts it.
#   ./run.sh [ARGUMENTS...]     arguments go to the program (default: --help)
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh build
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DMIROLVANTA_BUILD_TESTS=OFF -DMIROLVANTA_BUILD_BENCH=OFF >/dev/null
cmake --build build-release
if [[ $# -eq 0 ]]; then set -- --help; fi
exec build-release/bin/mirolvanta-cli "$@"
