#!/usr/bin/python3
"""The password leaves no copies behind in the command line's memory: typed on a
terminal, it stands in the process exactly once (its one owner) while the command waits
at a question, in UTF-8, and never in UTF-16LE (the form it takes only for the key
derivation). The memory is read from outside, through /proc/PID/mem, as the parent.

  secret_memory_e2e.py MIROLVANTA_CLI
"""
import os
import pty
import re
import select
import shutil
import sys
import tempfile

CLI = sys.argv[1]
PASSWORD = "S\u00ebntinel-Q7z%Kw3#Lm9-Vx2"  # 24 characters found nowhere else
assert len(PASSWORD) == 24


def count_in_memory(pid, needle):
    """How often `needle` stands in the readable memory of process `pid`."""
    found = 0
    with open(f"/proc/{pid}/maps") as maps, open(f"/proc/{pid}/mem", "rb", buffering=0) as mem:
        for line in maps:
            fields = line.split()
            if not fields[1].startswith("r") or (len(fields) > 5 and fields[5] in ("[vvar]", "[vsyscall]")):
                continue
            start, end = (int(x, 16) for x in fields[0].split("-"))
            if end - start > 1 << 32:  # a sanitizer's shadow memory, terabytes of nothing
                continue
            try:
                mem.seek(start)
                region = mem.read(end - start)
            except OSError:
                continue
            found += len(re.findall(re.escape(needle), region))
    return found


def wait_for(fd, text, shown):
    while text.encode() not in shown.rsplit(b"\n", 1)[-1]:
        ready, _, _ = select.select([fd], [], [], 60)
        if not ready:
            raise AssertionError(f"never asked {text!r}; shown: {shown[-300:]!r}")
        chunk = os.read(fd, 4096)
        if not chunk:
            raise AssertionError(f"ended before {text!r}; shown: {shown[-300:]!r}")
        shown += chunk
    return shown


def main():
    work = tempfile.mkdtemp(prefix="mirolvanta-memory-e2e-")
    try:
        folder = os.path.join(work, "many")
        os.makedirs(folder)
        for i in range(120):  # enough for the large-lock question, where the run waits
            with open(os.path.join(folder, f"f{i:03}.txt"), "w") as f:
                f.write(f"file {i}\n")
        env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(work, "config"))
        pid, fd = pty.fork()
        if pid == 0:
            os.execve(CLI, [CLI, "lock", folder], env)
        shown = wait_for(fd, "Password: ", b"")
        os.write(fd, PASSWORD.encode() + b"\n")
        shown = wait_for(fd, "Repeat password: ", shown)
        os.write(fd, PASSWORD.encode() + b"\n")
        shown = wait_for(fd, "[y/N] ", shown)
        utf8 = count_in_memory(pid, PASSWORD.encode("utf-8"))
        utf16 = count_in_memory(pid, PASSWORD.encode("utf-16-le"))
        os.write(fd, b"y\n")
        while True:
            try:
                if not os.read(fd, 4096):
                    break
            except OSError:
                break
        _, status = os.waitpid(pid, 0)
        assert os.waitstatus_to_exitcode(status) == 0, shown[-300:]
        assert os.path.isfile(folder + ".dir.mirolvanta"), "the folder was not locked"
        print(f"copies of the password while the command waits: {utf8} in UTF-8, {utf16} in UTF-16LE")
        assert utf8 <= 1, f"{utf8} copies of the password in UTF-8"
        assert utf16 == 0, f"{utf16} copies of the password in UTF-16LE"
        print("ok   the password stands once in memory, where its owner holds it")
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


sys.exit(main())
