#!/usr/bin/python3
"""End-to-end checks of what mirolvanta-cli shows on a terminal: shred names what it
will destroy before it asks, a "no" changes nothing and is not a failure, the
progress line moves through a tree in bytes, with a rate and the time left, and a
closed terminal (SIGHUP) ends a run as termination does, unless it runs under nohup.

  cli_terminal_e2e.py MIROLVANTA_CLI
"""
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

CLI = sys.argv[1]
work = tempfile.mkdtemp(prefix="mirolvanta-questions-e2e-")
env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(work, "config"))  # no password set up
QUESTION = "Do you really want to shred the file? [y/N] "
check = terminal.Checks()


def make_files(count):
    paths = []
    for i in range(count):
        path = os.path.join(work, f"file{i:02}.txt")
        with open(path, "w") as f:
            f.write("precious\n")
        paths.append(path)
    return paths


def shred_lists_what_it_destroys():
    for count, listed, more in [(3, 3, None), (10, 10, None), (14, 10, "  and 4 more")]:
        paths = make_files(count)
        os.makedirs(os.path.join(work, "folder"), exist_ok=True)
        code, shown = terminal.on_terminal(CLI, ["shred"] + paths, [(QUESTION, "n")], env)
        assert code == 0, (code, shown)
        lines = shown.replace("\r", "").split("\n")
        start = lines.index("These items will be overwritten and deleted:")
        assert lines[start + 1:start + 1 + listed] == ["  " + p for p in paths[:listed]], shown
        assert (lines[start + 1 + listed] == more) if more else lines[start + 1 + listed].startswith(QUESTION), shown
        assert "mirolvanta-cli: nothing shredded" in shown, shown
        assert all(open(p).read() == "precious\n" for p in paths), "a 'no' changed a file"
        for p in paths:
            os.remove(p)
    folder = os.path.join(work, "folder")
    code, shown = terminal.on_terminal(CLI, ["shred", folder], [(QUESTION, "")], env)
    assert code == 0 and f"  {folder}  (a folder, with everything in it)" in shown, shown
    assert os.path.isdir(folder)


def shred_yes_destroys():
    paths = make_files(2)
    code, shown = terminal.on_terminal(CLI, ["shred"] + paths, [(QUESTION, "y")], env)
    assert code == 0, (code, shown)
    assert not any(os.path.exists(p) for p in paths), shown


def progress_moves_through_a_tree():
    tree = os.path.join(work, "tree")
    os.makedirs(os.path.join(tree, "sub"))
    for name, size in [("a.bin", 96 << 20), ("sub/b.bin", 96 << 20)]:
        with open(os.path.join(tree, name), "wb") as f:
            f.write(os.urandom(size))
    with open(os.path.join(work, "pw"), "w") as f:
        f.write("pass word\n")
    code, shown = terminal.on_terminal(CLI, ["lock", "--password-file", os.path.join(work, "pw"), tree], [], env,
                                       timeout=120)
    assert code == 0, (code, shown)
    # One item, the tree: the line still moves, by bytes.
    lines = re.findall(r"locking 1 of 1: (\d+)% of 192 MiB(, [\d.]+ (?:bytes|KiB|MiB|GiB)/s)?(, [\dminhs ]+ left)?",
                       shown)
    percents = sorted({int(p) for p, _, _ in lines})
    assert len(percents) >= 2, shown[-600:]
    assert any(r and left for _, r, left in lines), f"no rate and time left: {shown[-600:]!r}"
    shutil.rmtree(work + "/tree.dir.mirolvanta", ignore_errors=True)


def hang_up_ends_a_run_cleanly():
    with open(os.path.join(work, "pw"), "w") as f:
        f.write("pass word\n")
    for ignored in (False, True):
        tree = os.path.join(work, "many")
        os.makedirs(tree)
        for i in range(3000):
            with open(os.path.join(tree, f"f{i:04}.txt"), "w") as f:
                f.write(f"file {i}\n" * 50)
        before = time.time()
        run = subprocess.Popen([CLI, "lock", "--password-file", os.path.join(work, "pw"), tree], env=env,
                               stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                               preexec_fn=(lambda: signal.signal(signal.SIGHUP, signal.SIG_IGN)) if ignored else None)
        while not any(n.endswith(".mirolvanta") for n in os.listdir(tree)) and time.time() - before < 60:
            time.sleep(0.01)
        run.send_signal(signal.SIGHUP)
        out, err = run.communicate(timeout=300)
        if ignored:
            assert run.returncode == 0, (run.returncode, err)
            assert os.path.isfile(tree + ".dir.mirolvanta") and not os.path.exists(tree), err
            os.remove(tree + ".dir.mirolvanta")
            continue
        assert run.returncode == 130, (run.returncode, err)
        # A folder is locked file by file: the summary counts files.
        assert re.search(r"Cancelled: [\d,]+ of 3,000 files locked; the rest are unchanged\. "
                         r"Lock the folder again to finish\.", err), err
        names = os.listdir(tree)
        assert not any(".tmp" in n or n.startswith(".") for n in names), names
        # Every file is either still plain or locked whole: the next run finishes the folder.
        for n in names:
            plain = n[:-len(".mirolvanta")] if n.endswith(".mirolvanta") else n
            assert not (n.endswith(".mirolvanta") and plain in names), f"{n} beside its plain file"
        again = subprocess.run([CLI, "lock", "--password-file", os.path.join(work, "pw"), tree], env=env,
                               stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=300)
        assert again.returncode == 0, again.stderr
        os.remove(tree + ".dir.mirolvanta")


check("shred lists what it will destroy; no changes nothing and exits 0", shred_lists_what_it_destroys)
check("the progress line moves through a tree, with a rate and the time left", progress_moves_through_a_tree)
check("shred destroys after a yes", shred_yes_destroys)
check("a closed terminal ends a run cleanly; under nohup the run goes on", hang_up_ends_a_run_cleanly)
shutil.rmtree(work, ignore_errors=True)
sys.exit(check.exit_code())
