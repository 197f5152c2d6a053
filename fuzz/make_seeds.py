#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into fuzz/corpus/: small valid inputs
and a few damaged or hostile ones. Locked files and containers are made by the real
codec (codec_tool) under the targets' fixed password. Inputs the fuzzer found and
merged in (files named by their SHA-1) are kept.

    fuzz/make_seeds.py build/bin/codec_tool
"""
import os
import struct
import subprocess
import sys
import tempfile

PASSWORD = "fuzz-password"
HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")
FIXTURES = os.path.join(HERE, "..", "tests", "fixtures")


def put(target, name, data):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as out:
        out.write(data)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def lock(tool, path, password=PASSWORD):
    subprocess.run([tool, "lock", password, path], check=True)


def entry(name, content):
    return name.encode("utf-16-le") + b"\0\0" + struct.pack("<I", len(content)) + content


def locked_files(tool, work):
    texts = {"empty": b"", "one": b"x", "text": b"The quick brown fox. " * 40,
             "binary": bytes(range(256)) * 3}
    for name, content in texts.items():
        path = os.path.join(work, name)
        with open(path, "wb") as f:
            f.write(content)
        lock(tool, path)
        locked = read(path + ".mirolvanta")
        put("locked_file_fuzz", name + ".mirolvanta", locked)
    other = os.path.join(work, "other")
    with open(other, "wb") as f:
        f.write(b"other password")
    lock(tool, other, "not-the-fuzz-password")
    put("locked_file_fuzz", "wrong_password.mirolvanta", read(other + ".mirolvanta"))
    text = read(os.path.join(work, "text.mirolvanta"))
    put("locked_file_fuzz", "cut_body.mirolvanta", text[:len(text) - 16])
    put("locked_file_fuzz", "header_only.mirolvanta", text[:172])
    put("locked_file_fuzz", "flipped_body.mirolvanta", text[:200] + bytes([text[200] ^ 1]) + text[201:])
    return read(os.path.join(work, "one.mirolvanta")), text


def containers(tool, work, small_locked, text_locked):
    tree = os.path.join(work, "box")
    os.makedirs(os.path.join(tree, "inner"))
    for rel, content in {"a.txt": b"alpha\n", "b.bin": bytes(64), "inner/c.txt": b"gamma " * 10}.items():
        with open(os.path.join(tree, rel), "wb") as f:
            f.write(content)
    lock(tool, tree)
    put("container_fuzz", "tree.dir.mirolvanta", read(tree + ".dir.mirolvanta"))
    put("container_fuzz", "empty.dir.mirolvanta", b"")
    put("container_fuzz", "one_entry.dir.mirolvanta", entry("one.mirolvanta", small_locked))
    put("container_fuzz", "plain_entry.dir.mirolvanta", entry("notes.txt", b"not locked"))
    put("container_fuzz", "nested.dir.mirolvanta",
        entry("sub.dir.mirolvanta", entry("t.mirolvanta", text_locked)) + entry("x.mirolvanta", small_locked))
    for name in ["../escape.mirolvanta", "a/b.mirolvanta", "..", "", "\\evil"]:
        label = "".join(c if c.isalnum() else "_" for c in name) or "blank"
        put("container_fuzz", "hostile_" + label + ".dir.mirolvanta", entry(name, small_locked))
    put("container_fuzz", "cut_size.dir.mirolvanta", entry("a.mirolvanta", small_locked)[:20])
    put("container_fuzz", "oversize.dir.mirolvanta", "a".encode("utf-16-le") + b"\0\0" + struct.pack("<I", 0xFFFFFFFF))
    put("container_fuzz", "duplicate.dir.mirolvanta", entry("d.mirolvanta", small_locked) * 2)


def settings():
    for name in ["ours_config.xml", "python_config.xml"]:
        put("settings_fuzz", name, read(os.path.join(FIXTURES, "settings", name)))
    plain = {
        "plain.xml": b'<?xml version="1.0" encoding="UTF-8"?><Mirolvanta a="1"><Settings b="x">v</Settings></Mirolvanta>',
        "entities.xml": b'<?xml version="1.0"?><!DOCTYPE r [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;">'
                        b'<!ENTITY c "&b;&b;&b;&b;&b;&b;">]><r>&c;&c;&c;</r>',
        "external.xml": b'<?xml version="1.0"?><!DOCTYPE r SYSTEM "http://example.invalid/r.dtd">'
                        b'<!-- --><r x="&#x41;"/>',
        "external_entity.xml": b'<?xml version="1.0"?><!DOCTYPE r [<!ENTITY e SYSTEM "file:///etc/passwd">]><r>&e;</r>',
        "unclosed.xml": b"<Mirolvanta><Settings>",
        "utf16.xml": '<?xml version="1.0" encoding="UTF-16"?><r/>'.encode("utf-16"),
    }
    for name, data in plain.items():
        put("settings_fuzz", name, data)


def handover():
    def message(units):
        return struct.pack("<II", 32809, len(units) // 2) + units
    put("handover_fuzz", "path", message("/home/user/Documents".encode("utf-16-le")))
    put("handover_fuzz", "empty", message(b""))
    put("handover_fuzz", "surrogate", message("\U0001F600 x".encode("utf-16-le")))
    put("handover_fuzz", "longest", message(b"a\0" * 511))
    put("handover_fuzz", "too_long", struct.pack("<II", 32809, 512) + b"a\0" * 512)
    put("handover_fuzz", "foreign", b"GET / HTTP/1.1\r\n\r\n")
    put("handover_fuzz", "short", struct.pack("<II", 32809, 9) + b"a\0")
    verbs = "lock\0/home/user/a.txt\0/home/user/b".encode("utf-16-le")
    put("handover_fuzz", "verbs", struct.pack("<II", 32810, len(verbs) // 2) + verbs)
    put("handover_fuzz", "verbs_cut", struct.pack("<II", 32810, 40) + verbs[:20])


def main():
    tool = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as work:
        small, text = locked_files(tool, work)
        containers(tool, work, small, text)
    settings()
    handover()


if __name__ == "__main__":
    main()
