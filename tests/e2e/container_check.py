#!/usr/bin/python3
"""Checks a folder container against the folder it was made from, byte for byte,
with the independent reference implementation of the locked-file format:

  container_check.py CONTAINER PASSWORD ORIGINAL_FOLDER

Every regular file F of the folder must be one entry F.mirolvanta whose content
unlocks (reference decryption, then gzip) to F's bytes; every subfolder S must be one
entry S.dir.mirolvanta holding S in the same way; nothing else may be there.
Entries above 2 MiB are checked for their header seal and length only: the pure-Python
reference decrypts about a megabyte a second.
"""
import gzip
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "fixtures", "codec"))
import reference_codec  # noqa: E402


FULL_CHECK_LIMIT = 2 << 20


def entries(data: bytes):
    at = 0
    while at < len(data):
        end = at
        while data[end:end + 2] != b"\0\0":
            end += 2
            assert end + 2 <= len(data), "name not terminated"
        name = data[at:end].decode("utf-16-le")
        size, = struct.unpack_from("<I", data, end + 2)
        start = end + 6
        assert start + size <= len(data), "entry cut short"
        yield name, data[start:start + size]
        at = start + size


def check(data: bytes, password: str, folder: str, where: str) -> int:
    expected = set()
    for name in os.listdir(folder):
        path = os.path.join(folder, name)
        expected.add(name + (".dir.mirolvanta" if os.path.isdir(path) else ".mirolvanta"))
    seen, count = set(), 0
    for name, content in entries(data):
        assert name not in seen, f"{where}: {name} twice"
        seen.add(name)
        if name.endswith(".dir.mirolvanta"):
            count += check(content, password, os.path.join(folder, name[:-15]), where + "/" + name)
        else:
            assert reference_codec.header_opens(password, content), f"{where}/{name}: header seal"
            plainsize, = struct.unpack_from("<Q", content, 164)
            assert len(content) == 172 + (plainsize // 16 + 1) * 16, f"{where}/{name}: length"
            if len(content) <= FULL_CHECK_LIMIT:
                plain = gzip.decompress(reference_codec.unlock(password, content))
                with open(os.path.join(folder, name[:-11]), "rb") as f:
                    assert plain == f.read(), f"{where}/{name}: content differs"
            count += 1
    assert seen == expected, f"{where}: entries {sorted(seen)} but folder holds {sorted(expected)}"
    return count


if __name__ == "__main__":
    with open(sys.argv[1], "rb") as f:
        files = check(f.read(), sys.argv[2], sys.argv[3], os.path.basename(sys.argv[1]))
    print(f"container matches its folder: {files} files")
