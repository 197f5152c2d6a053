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

# Lock keeps the file's time in the MTIME field of the gzip stream it encrypts: the
# reference decrypts that stream, and zlib and the gzip tool still open it.
head -c 2400000 /dev/urandom | base64 > "$work/dated"  # over 2 MiB: the parallel deflater
cp "$work/dated" "$work/dated.orig"
touch -d @1234567890 "$work/dated"
"$tool" lock "$password" "$work/dated"
"$python" "$fixtures/reference_codec.py" decrypt "$password" "$work/dated.mirolvanta" "$work/dated.gz"
gzip -t "$work/dated.gz"
gzip -dc "$work/dated.gz" | cmp - "$work/dated.orig"
# The parallel deflater writes a series of gzip members: zlib reads them one after
# the other, as gzip readers do, and every member's header carries the time.
"$python" - "$work/dated.gz" "$work/dated.orig" <<'PY'
import struct, sys, zlib
body, plain = open(sys.argv[1], "rb").read(), open(sys.argv[2], "rb").read()
out, rest = b"", body
while rest:
    assert struct.unpack("<I", rest[4:8])[0] == 1234567890, rest[:10].hex()
    member = zlib.decompressobj(31)
    out += member.decompress(rest)
    assert member.eof
    rest = member.unused_data
assert out == plain
PY
"$tool" unlock "$password" "$work/dated.mirolvanta"
cmp "$work/dated" "$work/dated.orig"
test "$(stat -c %Y "$work/dated")" = 1234567890

# A stream written by another gzip writer with a time (and a name) gives its time too.
"$python" - "$work/foreign.gz" <<'PY'
import gzip, sys
with open(sys.argv[1], "wb") as raw, gzip.GzipFile("foreign", "wb", fileobj=raw, mtime=1500000000) as out:
    out.write(b"written elsewhere\n")
PY
"$python" "$fixtures/reference_codec.py" encrypt "$password" "$work/foreign.gz" "$work/foreign.mirolvanta"
"$tool" unlock "$password" "$work/foreign.mirolvanta"
test "$(cat "$work/foreign")" = "written elsewhere"
test "$(stat -c %Y "$work/foreign")" = 1500000000

"$python" "$fixtures/reference_codec.py" verify "$fixtures"
echo "codec interop: 5 passed, 0 failed"
