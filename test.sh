#!/usr/bin/env bash
# Installs what is missing, builds (warnings are errors here), and runs every test, the
# desktop files' and the Debian package's checks included (installing the package for
# real needs root: without it that part is skipped); then builds again with
# AddressSanitizer and UndefinedBehaviorSanitizer and runs the unit tests once more, and
# with ThreadSanitizer for the unit and GUI tests.
# Tests labelled "large" (files of several GiB) run only when asked:
#   MIROLVANTA_LARGE_TESTS=1 ./test.sh
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh build test package
jobs=$(nproc)
# Qt wants a private runtime folder; CI machines often have none.
if [[ -z ${XDG_RUNTIME_DIR:-} || ! -d ${XDG_RUNTIME_DIR:-} ]]; then
  XDG_RUNTIME_DIR=$(mktemp -d); chmod 700 "$XDG_RUNTIME_DIR"; export XDG_RUNTIME_DIR
fi

exclude=(-LE large)
[[ ${MIROLVANTA_LARGE_TESTS:-0} == 1 ]] && exclude=()

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr -DMIROLVANTA_WERROR=ON >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs" "${exclude[@]}"

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMIROLVANTA_SANITIZE=ON -DMIROLVANTA_BUILD_GUI=OFF \
      -DMIROLVANTA_WERROR=ON \
      -DMIROLVANTA_BUILD_BENCH=OFF >/dev/null
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs" -L unit "${exclude[@]}"

# Debian's Qt is not instrumented: tools/tsan.supp drops reports with a frame inside Qt.
# The single-instance test starts the program from a process that has threads.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMIROLVANTA_THREAD_SANITIZE=ON -DMIROLVANTA_WERROR=ON \
      -DMIROLVANTA_BUILD_BENCH=OFF >/dev/null
cmake --build build-tsan -j "$jobs"
TSAN_OPTIONS="suppressions=$PWD/tools/tsan.supp die_after_fork=0 halt_on_error=1 second_deadlock_stack=1" \
  ctest --test-dir build-tsan --output-on-failure -j "$jobs" -L 'unit|gui' "${exclude[@]}"
