#!/usr/bin/env python3
"""Kills `mirolvanta-cli lock` and `unlock` of a tree with SIGKILL at random moments.

After each kill a second run of the same command finishes the job; every other round
unlocks, and then every original file must be back byte for byte, with nothing else
beside it. Temporary files left by a kill must be gone after the second run. Files of
the tree named like temporary files of any shape are the user's and must come back too.

    crash_e2e.py MIROLVANTA_CLI [KILLS] [SEED]
    crash_e2e.py --rekey MIROLVANTA_CLI [KILLS] [SEED]

With --rekey the tree is locked once, and `mirolvanta-cli rekey` of its container from
one password to another (and back, round after round) is killed instead: after each
kill the container must open whole under exactly one of the two passwords, and the
second run must finish the re-key.

With MIROLVANTA_NAMED_TEMPORARIES=1 in the environment the program writes its outputs
as named temporary files, as on file systems without unnamed ones (vfat, exfat).

The tree lives on tmpfs when there is one: a killed process leaves the page cache
intact, so what a kill tests does not depend on the disk, and the run is faster.
"""
import hashlib
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

TEMP_NAME = re.compile(r"^\.mirolvanta-[0-9a-f]{16}-[0-9A-F]{8}[0-9A-F]{4}[0-9a-f]{4}[0-9A-F]{16}\.tmp$")


def make_tree(root, rng):
    """A few hundred small files in nested folders, and some large ones."""
    folders = [root]
    for i in range(24):
        parent = rng.choice(folders)
        folder = os.path.join(parent, "dir%02d" % i)
        os.makedirs(folder)
        folders.append(folder)
    os.makedirs(os.path.join(root, "empty folder"))
    words = b"lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod ".split()
    for i in range(220):
        folder = rng.choice(folders)
        size = rng.choice([0, 1, 15, 16, 17, 100, 1000, 5000, 20000])
        if i % 3 == 0:
            data = rng.randbytes(size)
        else:
            data = b" ".join(rng.choice(words) for _ in range(size // 5 + 1))[:size]
        with open(os.path.join(folder, "file%03d.txt" % i), "wb") as f:
            f.write(data)
    for name in ["notes-12345678901234567890123456789012.tmp", "file000.txt0123ABCD4567abcd89EF0123456789AB.tmp"]:
        with open(os.path.join(rng.choice(folders), name), "wb") as f:
            f.write(b"a user's file named like a temporary file")
    for i, size in enumerate([3 << 20, (5 << 20) + 7, (1 << 20) + 3]):
        text = b"".join(rng.choice(words) + b" " for _ in range(size // 6))
        data = (rng.randbytes(size // 2) + text)[:size]
        with open(os.path.join(rng.choice(folders), "large%d.bin" % i), "wb") as f:
            f.write(data)


def digest_tree(root):
    """Relative path -> SHA-256 of the content, '/' for a folder."""
    out = {}
    for folder, dirs, files in os.walk(root):
        for name in dirs:
            out[os.path.relpath(os.path.join(folder, name), root)] = "/"
        for name in files:
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                out[os.path.relpath(path, root)] = hashlib.sha256(f.read()).hexdigest()
    return out


def temporaries(root):
    found = []
    for folder, _, files in os.walk(root):
        found += [os.path.join(folder, n) for n in files if TEMP_NAME.search(n)]
    return found


class Crash:
    def __init__(self, cli, work, rng):
        self.cli, self.work, self.rng = cli, work, rng
        self.tree = os.path.join(work, "T")
        self.container = self.tree + ".dir.mirolvanta"
        self.duration = {"lock": 1.0, "unlock": 1.0}

    def command(self, verb):
        target = self.tree if verb == "lock" else self.container
        return [self.cli, verb, "--yes", "--password-file", os.path.join(self.work, "pw"), target] \
            if verb == "lock" else [self.cli, verb, "--password-file", os.path.join(self.work, "pw"), target]

    def run(self, verb):
        started = time.monotonic()
        result = subprocess.run(self.command(verb), cwd=self.work, capture_output=True, text=True)
        if result.returncode != 0:
            raise AssertionError("%s failed (%d): %s" % (verb, result.returncode, result.stderr.strip()))
        return time.monotonic() - started

    def killed_run(self, verb):
        """Starts the command and kills it at a random moment; True when the kill landed."""
        process = subprocess.Popen(self.command(verb), cwd=self.work, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        time.sleep(self.rng.uniform(0, self.duration[verb]))
        landed = process.poll() is None
        process.send_signal(signal.SIGKILL)
        process.wait()
        return landed

    def finish(self, verb):
        """The second run after a kill."""
        if verb == "lock":
            if os.path.exists(self.tree):
                self.run("lock")
            assert not os.path.exists(self.tree), "the folder is still there after the second lock"
            assert os.path.isfile(self.container), "no container after the second lock"
        else:
            if os.path.exists(self.container):
                self.run("unlock")
            assert not os.path.exists(self.container), "the container is still there after the second unlock"
        left = temporaries(self.work)
        assert not left, "temporary files left: %s" % left


def rekey_rounds(crash, original, kills_wanted):
    """Kills re-keys of the locked tree; returns (kills, rounds)."""
    passwords = [os.path.join(crash.work, "pw"), os.path.join(crash.work, "pw2")]
    with open(passwords[1], "w") as f:
        f.write("the second password\n")
    crash.run("lock")

    def rekey(new, old):
        return [crash.cli, "rekey", "--password-file", passwords[new], "--old-password-file", passwords[old],
                crash.container]

    def opens_whole_under(index):
        scratch = os.path.join(crash.work, "check")
        shutil.rmtree(scratch, ignore_errors=True)
        os.makedirs(scratch)
        shutil.copy(crash.container, scratch)
        copy = os.path.join(scratch, os.path.basename(crash.container))
        result = subprocess.run([crash.cli, "unlock", "--password-file", passwords[index], copy],
                                capture_output=True)
        whole = result.returncode == 0 and digest_tree(os.path.join(scratch, "T")) == original
        subprocess.run(["chmod", "-R", "u+w", scratch])
        shutil.rmtree(scratch, ignore_errors=True)
        return whole

    started = time.monotonic()
    subprocess.run(rekey(1, 0), check=True, capture_output=True)
    duration = time.monotonic() - started
    current = 1
    kills = rounds = 0
    while kills < kills_wanted:
        rounds += 1
        assert rounds <= 4 * kills_wanted, "the kills keep missing the re-keys"
        new = 1 - current
        process = subprocess.Popen(rekey(new, current), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(crash.rng.uniform(0, duration))
        if process.poll() is None:
            kills += 1
        process.send_signal(signal.SIGKILL)
        process.wait()
        under = [index for index in (0, 1) if opens_whole_under(index)]
        assert len(under) == 1, "round %d: the container opens whole under %d passwords" % (rounds, len(under))
        subprocess.run(rekey(new, current), check=True, capture_output=True)
        assert opens_whole_under(new), "round %d: the second re-key did not finish" % rounds
        left = temporaries(crash.work)
        assert not left, "temporary files left: %s" % left
        current = new
    return kills, rounds


def main():
    rekey_mode = len(sys.argv) > 1 and sys.argv[1] == "--rekey"
    if rekey_mode:
        del sys.argv[1]
    cli = os.path.abspath(sys.argv[1])
    kills_wanted = int(sys.argv[2]) if len(sys.argv) > 2 else 200
    seed = int(sys.argv[3]) if len(sys.argv) > 3 else random.randrange(1 << 30)
    rng = random.Random(seed)
    print("seed %d" % seed, flush=True)
    base = "/dev/shm" if os.path.isdir("/dev/shm") and os.access("/dev/shm", os.W_OK) else None
    work = tempfile.mkdtemp(prefix="mirolvanta-crash-", dir=base)
    os.environ["XDG_CONFIG_HOME"] = os.path.join(work, "config")
    try:
        with open(os.path.join(work, "pw"), "w") as f:
            f.write("crash test password\n")
        crash = Crash(cli, work, rng)
        make_tree(crash.tree, rng)
        original = digest_tree(crash.tree)
        print("tree: %d files and folders" % len(original), flush=True)
        if rekey_mode:
            kills, rounds = rekey_rounds(crash, original, kills_wanted)
            print("%d kills of re-keys in %d rounds; the container always opened whole under one password"
                  % (kills, rounds))
            return
        # One clean round first: how long each command takes bounds the kill moments.
        crash.duration["lock"] = crash.run("lock")
        crash.duration["unlock"] = crash.run("unlock")
        assert digest_tree(crash.tree) == original
        kills = rounds = 0
        verb = "lock"
        while kills < kills_wanted:
            rounds += 1
            assert rounds <= 4 * kills_wanted, "the kills keep missing the commands"
            if crash.killed_run(verb):
                kills += 1
            crash.finish(verb)
            if verb == "unlock":
                now = digest_tree(crash.tree)
                if now != original:
                    missing = sorted(set(original) - set(now))[:5]
                    extra = sorted(set(now) - set(original))[:5]
                    changed = sorted(k for k in original if k in now and now[k] != original[k])[:5]
                    raise AssertionError("round %d: tree differs: missing %s extra %s changed %s"
                                         % (rounds, missing, extra, changed))
            verb = "unlock" if verb == "lock" else "lock"
        if verb == "unlock":
            crash.run("unlock")
            assert digest_tree(crash.tree) == original
        print("%d kills in %d rounds; every file came back byte for byte" % (kills, rounds))
    finally:
        subprocess.run(["chmod", "-R", "u+w", work])
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
