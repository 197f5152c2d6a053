#!/usr/bin/env bash
# The codec against the independent reference implementation, both ways:
# a file locked by codec_tool is unlocked by the reference, a file locked by the
# reference is unlocked by codec_tool, and the committed vectors still hold.
set -euo pipefail
tool=$1 python=$2 fixtures=$3
work=$(mktemp -d)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT

password='Zwölf Boxkämpfer 🥊 jagen Viktor'
head -c 100003 /dev/urandom > "$work/plain"

"$tool" encrypt "$password" "$work/plain" "$work/ours.mirolvanta" >/dev/null
"$python" "$fixtures/reference_codec.py" decrypt "$password" "$work/ours.mirolvanta" "$work/ours.out"
cmp "$work/plain" "$work/ours.out"
if "$python" "$fixtures/reference_codec.py" decrypt "wrong" "$work/ours.mirolvanta" "$work/x" 2>/dev/null; then
  echo "the reference opened our file under a wrong password" >&2; exit 1
fi

"$python" "$fixtures/reference_codec.py" encrypt "$password" "$work/plain" "$work/ref.mirolvanta"
"$tool" decrypt "$password" "$work/ref.mirolvanta" "$work/ref.out" >/dev/null
cmp "$work/plain" "$work/ref.out"

"$python" "$fixtures/reference_codec.py" verify "$fixtures"
echo "codec interop: 3 passed, 0 failed"
