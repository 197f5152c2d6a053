#!/usr/bin/env bash
# Builds the Debian package: a Release build for /usr with Debian's build flags in
# build-package/ (or the folder given), then CPack. The .deb lands in that folder.
#   tools/package.sh [BUILD-DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh build package
dir=${1:-build-package}
CFLAGS="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
LDFLAGS=$(dpkg-buildflags --get LDFLAGS)
export CFLAGS CXXFLAGS LDFLAGS
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
      -DMIROLVANTA_BUILD_TESTS=OFF -DMIROLVANTA_BUILD_BENCH=OFF >/dev/null
cmake --build "$dir" -j "$(nproc)"
(cd "$dir" && cpack -G DEB)
ls "$dir"/*.deb
