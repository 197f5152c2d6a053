#!/usr/bin/env python3
"""mirolvanta-cli on the file systems of the drives users plug in: exFAT, FAT and NTFS,
each made on a small image and mounted with FUSE, and bindfs over a plain folder.

On each: lock and unlock of files and of a folder, byte for byte; rekey; verify; shred;
and a lock killed with SIGKILL while it writes, then run again: it must finish, and
nothing but the expected names may be left. A file system whose tools, FUSE or loop
devices are missing is skipped with a line saying why; the others still run.

    filesystems_e2e.py [--only exfat,fat,ntfs,bindfs] MIROLVANTA_CLI
"""
import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import terminal  # noqa: E402
from crash_e2e import digest_tree  # noqa: E402  (the same tree digest as the crash test)

TEMPORARY = re.compile(r"^\.mirolvanta-[0-9A-Fa-f-]+\.tmp$")
SYSTEM_PATH = os.pathsep.join([os.environ.get("PATH", ""), "/usr/sbin", "/sbin"])
IMAGE_BYTES = 160 << 20  # room for the 40 MiB file of the kill and its locked twin side by side
KILL_FILE_BYTES = 40 << 20


def tool(name):
    return shutil.which(name, path=SYSTEM_PATH)


def system(*args):
    """Runs a mounting tool; raises with its words when it fails."""
    run = subprocess.run(args, capture_output=True, text=True, env=dict(os.environ, PATH=SYSTEM_PATH))
    if run.returncode != 0:
        raise RuntimeError(f"{' '.join(args)}: {(run.stderr or run.stdout).strip()}")
    return run.stdout.strip()


def have_fuse():
    if not os.path.exists("/dev/fuse") and tool("modprobe"):
        subprocess.run([tool("modprobe"), "fuse"], capture_output=True)
    return os.path.exists("/dev/fuse")


class Drive:
    """One file system made and mounted on a folder; release() unmounts it and detaches
    the loop device it was given, whatever state mount() stopped in."""

    # name: the tools it needs, whether it sits on a loop device. ntfs-3g opens an image
    # itself; mount.exfat-fuse wants a block device.
    KINDS = {
        "exfat": (["mkfs.exfat", "mount.exfat-fuse", "losetup"], True),
        "fat": (["mkfs.vfat", "fusefat"], False),
        "ntfs": (["mkntfs", "ntfs-3g"], False),
        "bindfs": (["bindfs"], False),
    }

    def __init__(self, kind, work):
        self.kind, self.work = kind, work
        self.image = os.path.join(work, kind + ".img")
        self.mountpoint = os.path.join(work, kind)
        self.loop = None
        self.mounted = False

    @classmethod
    def missing(cls, kind):
        """Why this file system cannot be tried here, or None."""
        tools, on_loop = cls.KINDS[kind]
        absent = [name for name in tools if not tool(name)]
        if absent:
            return "missing " + ", ".join(absent)
        if not (tool("fusermount3") or tool("fusermount") or os.geteuid() == 0):
            return "missing fusermount"
        if not have_fuse():
            return "no /dev/fuse"
        if not os.access("/dev/fuse", os.R_OK | os.W_OK):
            return "no access to /dev/fuse"
        if on_loop and (os.geteuid() != 0 or not os.path.exists("/dev/loop-control")):
            return "no loop devices" + ("" if os.geteuid() == 0 else " (attaching one needs root)")
        return None

    def mount(self):
        os.makedirs(self.mountpoint)
        if self.kind != "bindfs":
            with open(self.image, "wb") as f:
                f.truncate(IMAGE_BYTES)
        if self.kind == "exfat":
            system("mkfs.exfat", self.image)
            self.loop = system("losetup", "-f", "--show", self.image)
            system("mount.exfat-fuse", self.loop, self.mountpoint)
        elif self.kind == "fat":
            system("mkfs.vfat", self.image)
            # fusefat mounts read-only unless told rw+.
            system("fusefat", "-o", "rw+", self.image, self.mountpoint)
        elif self.kind == "ntfs":
            system("mkntfs", "-F", "-Q", self.image)
            system("ntfs-3g", self.image, self.mountpoint)
        else:
            source = os.path.join(self.work, "bindfs-source")
            os.makedirs(source)
            system("bindfs", source, self.mountpoint)
        self.mounted = os.path.ismount(self.mountpoint)
        assert self.mounted, f"the mount command succeeded but {self.mountpoint} is no mount"

    def release(self):
        """Unmounts and detaches; raises when something of ours stays behind."""
        problems = []
        if os.path.ismount(self.mountpoint):
            problems += self.unmount()
        if self.loop:
            for _ in range(50):  # the FUSE process may hold the device a moment after the unmount
                if subprocess.run(["losetup", "-d", self.loop], capture_output=True).returncode == 0:
                    break
                time.sleep(0.1)
            else:
                problems.append(f"could not detach {self.loop}")
        assert not problems, "; ".join(problems)

    def unmount(self):
        commands = [[name, "-u", self.mountpoint] for name in ("fusermount3", "fusermount") if tool(name)]
        if os.geteuid() == 0:
            commands.append(["umount", self.mountpoint])
        for _ in range(50):  # busy while a killed child's files are still being closed
            for command in commands:
                subprocess.run(command, capture_output=True, env=dict(os.environ, PATH=SYSTEM_PATH))
                if not os.path.ismount(self.mountpoint):
                    return []
            time.sleep(0.1)
        if os.geteuid() == 0:
            subprocess.run(["umount", "-l", self.mountpoint], capture_output=True)
        return [] if not os.path.ismount(self.mountpoint) else [f"{self.mountpoint} is still mounted"]


class Cli:
    def __init__(self, path, work):
        self.path, self.last_err = path, ""
        self.env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(work, "config"))
        self.pw, self.old = os.path.join(work, "pw"), os.path.join(work, "old")
        for name, text in ((self.pw, "Corr3ct h\u00f6rse\n"), (self.old, "an old one\n")):
            with open(name, "w") as f:
                f.write(text)

    def command(self, verb, *paths, password=None, old=None):
        args = [self.path, verb, "--password-file", password or self.pw]
        if verb in ("lock", "shred"):
            args.append("--yes")
        if old:
            args += ["--old-password-file", old]
        return args + list(paths)

    def __call__(self, verb, *paths, password=None, old=None):
        run = subprocess.run(self.command(verb, *paths, password=password, old=old),
                             capture_output=True, env=self.env, start_new_session=True)
        out, err = run.stdout.decode(errors="replace"), run.stderr.decode(errors="replace")
        self.last_err = err
        if run.returncode != 0:
            raise AssertionError(f"{verb} exit {run.returncode}: {brief(err)}")
        return out


def brief(err, most=3):
    """The first lines of an error output on one line, and how many more there were."""
    lines = err.strip().splitlines()
    more = f" | ({len(lines) - most} more lines)" if len(lines) > most else ""
    return " | ".join(lines[:most]) + more


def write(path, content):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(content)


def names(folder):
    return sorted(os.listdir(folder))


def expect_names(folder, wanted, when):
    found = names(folder)
    if found != sorted(wanted):
        left = [n for n in found if TEMPORARY.match(n)]
        raise AssertionError(f"{when}: found {found}, wanted {sorted(wanted)}"
                             + (f" (temporaries left: {left})" if left else ""))


class Checks:
    """The checks run on one mounted file system, each in a folder of its own."""

    def __init__(self, cli, kind, mountpoint, notes):
        self.cli, self.kind, self.root, self.notes = cli, kind, mountpoint, notes

    def folder(self, name):
        path = os.path.join(self.root, name)
        os.makedirs(path)
        return path

    def lock_unlock(self):
        d = self.folder("files")
        files = {"empty": b"", "small.txt": b"a small text\n" * 7, "random.bin": os.urandom(3 << 20)}
        unusual = "Gr\u00fc\u00dfe \u65e5\u672c \u2013 caf\u00e9.txt"
        files[unusual] = b"a name beyond ASCII"
        for name, content in list(files.items()):
            try:
                write(os.path.join(d, name), content)
            except OSError as error:
                if name != unusual:
                    raise
                del files[name]
                self.notes.append(f"note {self.kind}: the drive refuses the name {name!r} ({error.strerror}); "
                                  "checked without it")
        before = digest_tree(d)
        # A time with nanoseconds comes back as exactly as the drive holds it (2 s on FAT,
        # 10 ms on exFAT, 100 ns on NTFS).
        timed = os.path.join(d, "small.txt")
        os.utime(timed, ns=(1234567890987654321, 1234567890987654321))
        held = os.stat(timed).st_mtime_ns
        self.cli("lock", *(os.path.join(d, n) for n in files))
        expect_names(d, [n + ".mirolvanta" for n in files], "after lock")
        self.cli("unlock", *(os.path.join(d, n + ".mirolvanta") for n in files))
        expect_names(d, files, "after unlock")
        assert digest_tree(d) == before, "the unlocked files differ from the originals"
        assert os.stat(timed).st_mtime_ns == held, f"time {os.stat(timed).st_mtime_ns} came back, not {held}"

    def folder_lock_unlock(self):
        d = self.folder("folders")
        tree = os.path.join(d, "Tree")
        write(os.path.join(tree, "a.txt"), b"top level\n")
        write(os.path.join(tree, "sub", "b.bin"), os.urandom(100000))
        write(os.path.join(tree, "sub", "deeper", "c.txt"), b"")
        os.makedirs(os.path.join(tree, "empty"))
        timed = os.path.join(tree, "sub", "b.bin")
        os.utime(timed, ns=(1234567890987654321, 1234567890987654321))
        held = os.stat(timed).st_mtime_ns
        before = digest_tree(tree)
        self.cli("lock", tree)
        expect_names(d, ["Tree.dir.mirolvanta"], "after lock")
        container_time = os.stat(tree + ".dir.mirolvanta").st_mtime_ns
        self.cli("unlock", tree + ".dir.mirolvanta")
        expect_names(d, ["Tree"], "after unlock")
        assert digest_tree(tree) == before, f"the folder came back different: {digest_tree(tree)} != {before}"
        assert os.stat(timed).st_mtime_ns == held, f"an entry's time {os.stat(timed).st_mtime_ns} is not {held}"
        assert os.stat(tree).st_mtime_ns == container_time, "the folder did not take its container's time"

    def rekey(self):
        d = self.folder("rekey")
        content = os.urandom(300000)
        write(os.path.join(d, "r.bin"), content)
        self.cli("lock", os.path.join(d, "r.bin"), password=self.cli.old)
        self.cli("rekey", os.path.join(d, "r.bin.mirolvanta"), old=self.cli.old)
        expect_names(d, ["r.bin.mirolvanta"], "after rekey")
        self.cli("unlock", os.path.join(d, "r.bin.mirolvanta"))
        with open(os.path.join(d, "r.bin"), "rb") as f:
            assert f.read() == content, "the re-keyed file unlocked to other bytes"

    def verify(self):
        d = self.folder("verify")
        write(os.path.join(d, "v.txt"), b"verify me\n" * 100)
        write(os.path.join(d, "V", "w.bin"), os.urandom(50000))
        self.cli("lock", os.path.join(d, "v.txt"), os.path.join(d, "V"))
        out = self.cli("verify", d)
        wanted = sorted(f"intact\t{d}/{n}" for n in ("v.txt.mirolvanta", "V.dir.mirolvanta"))
        assert sorted(out.splitlines()) == wanted, f"verify said {out!r}"

    def shred(self):
        d = self.folder("shred")
        write(os.path.join(d, "s.txt"), b"secret\n" * 1000)
        write(os.path.join(d, "S", "t.bin"), os.urandom(70000))
        write(os.path.join(d, "S", "inner", "u.txt"), b"more")
        os.makedirs(os.path.join(d, "S", "empty"))
        self.cli("shred", os.path.join(d, "s.txt"), os.path.join(d, "S"))
        expect_names(d, [], "after shred")
        # Every drive here is a FUSE mount: the summary says overwriting may not reach the old content.
        assert "on a network or FUSE file system" in self.cli.last_err, brief(self.cli.last_err)

    def killed_lock(self, name, make, writing_for):
        """Kills a lock once it has been writing its output for `writing_for` seconds (or
        has put it in place), runs it again, then unlocks."""
        d = self.folder("kill-" + name)
        target = os.path.join(d, name)
        make(target)
        locked = target + (".dir.mirolvanta" if os.path.isdir(target) else ".mirolvanta")
        before = digest_tree(d)
        process = subprocess.Popen(self.cli.command("lock", target), stdout=subprocess.DEVNULL,
                                   stderr=subprocess.PIPE, env=self.cli.env, start_new_session=True)
        try:
            seen = None
            while process.poll() is None and not os.path.exists(locked):
                if [n for n in names(d) if TEMPORARY.match(n)] or _writes_to(process.pid, d):
                    seen = seen or time.monotonic()
                    if time.monotonic() - seen >= writing_for:
                        break
                time.sleep(0.005)
            if process.poll() is not None:
                err = process.stderr.read().decode(errors="replace")
                if process.returncode != 0:
                    raise AssertionError(f"lock exit {process.returncode}: {brief(err)}")
                raise AssertionError("the lock finished before the kill; nothing was tested")
        finally:
            process.kill()  # also when this check fails or the script is stopped: the drive must unmount
            process.wait()
            process.stderr.close()
        if os.path.exists(target):
            self.cli("lock", target)
        expect_names(d, [os.path.basename(locked)], "after the kill and the second lock")
        self.cli("unlock", locked)
        expect_names(d, [name], "after unlock")
        assert digest_tree(d) == before, "unlocked after the kill, the content differs"

    def killed_file_lock(self):
        self.killed_lock("big.bin", lambda path: write(path, os.urandom(KILL_FILE_BYTES)), 0.3)

    def killed_folder_lock(self):
        def many(path):
            for i in range(400):
                write(os.path.join(path, "d%02d" % (i % 20), "f%03d.txt" % i), os.urandom(i * 97 % 20000))
        self.killed_lock("Many", many, 0.05)


def _writes_to(pid, folder):
    """Whether the process has a file open for writing in the folder (an unnamed one too)."""
    fds = f"/proc/{pid}/fd"
    try:
        for fd in os.listdir(fds):
            try:
                if os.readlink(os.path.join(fds, fd)).startswith(folder + "/"):
                    with open(f"/proc/{pid}/fdinfo/{fd}") as info:
                        flags = int(info.read().split("flags:")[1].split()[0], 8)
                    if flags & (os.O_WRONLY | os.O_RDWR):
                        return True
            except (OSError, IndexError, ValueError):
                pass
    except OSError:
        pass
    return False


CHECKS = [("lock-unlock", Checks.lock_unlock), ("folder-lock-unlock", Checks.folder_lock_unlock),
          ("rekey", Checks.rekey), ("verify", Checks.verify), ("shred", Checks.shred),
          ("kill-lock-file", Checks.killed_file_lock), ("kill-lock-folder", Checks.killed_folder_lock)]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--only", help="a comma-separated subset of " + ",".join(Drive.KINDS))
    parser.add_argument("cli")
    args = parser.parse_args()
    # fusefat's read-write mode is experimental: it damages a small file written over and
    # can spin forever in its own process, leaving the mount hung. It is run only when
    # asked for by name.
    kinds = [k for k in Drive.KINDS if k != "fat"]
    if args.only:
        kinds = [k.strip() for k in args.only.split(",") if k.strip()]
        unknown = [k for k in kinds if k not in Drive.KINDS]
        if unknown:
            parser.error("unknown file systems: " + ", ".join(unknown))
    # A terminating signal (a test runner's timeout) still unmounts, through the finally blocks.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))

    check = terminal.Checks()
    work = tempfile.mkdtemp(prefix="mirolvanta-filesystems-e2e-")
    try:
        cli = Cli(os.path.abspath(args.cli), work)
        for kind in kinds:
            why = Drive.missing(kind)
            if why:
                print(f"skipped: {kind}: {why}", flush=True)
                continue
            drive = Drive(kind, work)
            try:
                check(f"{kind} mount", drive.mount)
                notes = []
                checks = Checks(cli, kind, drive.mountpoint, notes)
                for name, function in CHECKS if drive.mounted else []:
                    check(f"{kind} {name}", lambda f=function: f(checks))
                    for note in notes:
                        print(note)
                    notes.clear()
                    sys.stdout.flush()
            finally:
                check(f"{kind} unmount", drive.release)
    finally:
        subprocess.run(["chmod", "-R", "u+w", work], capture_output=True)
        shutil.rmtree(work, ignore_errors=True)
    return check.exit_code()


if __name__ == "__main__":
    sys.exit(main())
