#!/usr/bin/python3
"""End-to-end checks of what mirolvanta-cli shows on a terminal: shred names what it
will destroy before it asks, a "no" changes nothing and is not a failure, and the
progress line moves through a tree in bytes, with a rate and the time left.

  cli_terminal_e2e.py MIROLVANTA_CLI
"""
import os
import re
import shutil
import sys
import tempfile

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


check("shred lists what it will destroy; no changes nothing and exits 0", shred_lists_what_it_destroys)
check("the progress line moves through a tree, with a rate and the time left", progress_moves_through_a_tree)
check("shred destroys after a yes", shred_yes_destroys)
shutil.rmtree(work, ignore_errors=True)
sys.exit(check.exit_code())
