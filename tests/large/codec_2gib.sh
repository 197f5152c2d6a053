#!/usr/bin/env bash
# A file of 2 GiB and more locks and unlocks, and plainsize holds its true 64-bit
# length. Slow (minutes): labelled "large", run with MIROLVANTA_LARGE_TESTS=1 ./test.sh
set -euo pipefail
tool=$1
work=$(mktemp -d "${TMPDIR:-/var/tmp}/mirolvanta-large-XXXXXX")
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT

size=$(( (1 << 31) + 33 ))
head -c 1048576 /dev/urandom > "$work/plain"
truncate -s "$size" "$work/plain"
head -c 4096 /dev/urandom >> "$work/plain"   # data past the 2 GiB mark
size=$(stat -c %s "$work/plain")

"$tool" encrypt "large test" "$work/plain" "$work/locked" >/dev/null
expected=$(( 172 + (size / 16 + 1) * 16 ))
[[ $(stat -c %s "$work/locked") == "$expected" ]] || { echo "locked size wrong" >&2; exit 1; }
stored=$(od -An -t u8 -j 164 -N 8 "$work/locked" | tr -d ' ')
[[ $stored == "$size" ]] || { echo "plainsize $stored, expected $size" >&2; exit 1; }

"$tool" decrypt "large test" "$work/locked" "$work/back" >/dev/null
cmp "$work/plain" "$work/back"
echo "codec 2 GiB: 1 passed, 0 failed"
