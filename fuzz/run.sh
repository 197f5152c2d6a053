#!/usr/bin/env bash
# Builds the libFuzzer programs with clang (AddressSanitizer + UndefinedBehaviorSanitizer)
# and runs each target for SECONDS, as many at a time as there are cores. Each target
# starts from its committed seeds and keeps a working corpus in build-fuzz/corpus/.
# New crashes are written to build-fuzz/crashes/<target>/; the script fails when any
# target found one. A summary line per target shows executions, coverage and crashes.
#   fuzz/run.sh SECONDS [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:?usage: fuzz/run.sh SECONDS [TARGET...]}
shift
targets=("$@")
[[ ${#targets[@]} -gt 0 ]] || targets=(container_fuzz locked_file_fuzz settings_fuzz handover_fuzz)

tools/install-deps.sh build fuzz
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMIROLVANTA_FUZZ=ON \
  -DMIROLVANTA_BUILD_TESTS=OFF -DMIROLVANTA_BUILD_GUI=OFF -DMIROLVANTA_BUILD_BENCH=OFF >/dev/null
cmake --build build-fuzz -j "$(nproc)" --target "${targets[@]}"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export XDG_CONFIG_HOME=$PWD/build-fuzz/config

run_one() {
  local target=$1 corpus=build-fuzz/corpus/$1 crashes=build-fuzz/crashes/$1
  mkdir -p "$corpus" "$crashes"
  cp -n fuzz/corpus/"$target"/* "$corpus"/ 2>/dev/null || true
  build-fuzz/bin/"$target" "$corpus" -max_total_time="$seconds" -max_len=65536 -timeout=30 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$crashes/" >"build-fuzz/$target.log" 2>&1
}

summary() {
  local target=$1 log=build-fuzz/$1.log status=$2
  local runs cov crashes
  runs=$(grep -oP 'stat::number_of_executed_units:\s*\K\d+' "$log" | tail -1)
  cov=$(grep -oP 'cov: \K\d+' "$log" | tail -1)
  crashes=$(find "build-fuzz/crashes/$target" -type f | wc -l)
  printf '%-18s executions %-10s coverage %-6s corpus %-6s crash files %s%s\n' "$target" "${runs:-?}" "${cov:-?}" \
    "$(find "build-fuzz/corpus/$target" -type f | wc -l)" "$crashes" "$([[ $status -ne 0 ]] && echo '  FAILED, see '"$log")"
}

mkdir -p build-fuzz
slots=$(nproc)
declare -A pids=()
failed=0
for target in "${targets[@]}"; do
  while [[ $(jobs -rp | wc -l) -ge $slots ]]; do sleep 1; done
  run_one "$target" &
  pids[$target]=$!
done
for target in "${targets[@]}"; do
  status=0
  wait "${pids[$target]}" || status=$?
  [[ $status -ne 0 ]] && failed=1
  summary "$target" "$status"
done
exit "$failed"
