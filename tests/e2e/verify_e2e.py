#!/usr/bin/env python3
"""mirolvanta-cli verify on real trees: one line per item on standard output, the
reasons on standard error, the exit codes, the password gate, and nothing changed.

    verify_e2e.py MIROLVANTA_CLI
"""
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import terminal  # noqa: E402

CLI = sys.argv[1]
work = tempfile.mkdtemp(prefix="mirolvanta-verify-e2e-")
env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(work, "config"))
check = terminal.Checks()
PW, OLD = os.path.join(work, "pw"), os.path.join(work, "old")
for path, text in ((PW, "Corr3ct h\u00f6rse\n"), (OLD, "an old one\n")):
    with open(path, "w") as f:
        f.write(text)


def cli(*args, stdin=b""):
    run = subprocess.run([CLI, *args], input=stdin, capture_output=True, env=env, start_new_session=True)
    return run.returncode, run.stdout.decode(), run.stderr.decode()


def make(relative, content):
    path = os.path.join(work, relative)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(content)
    return path


def flip(path, offset):
    os.chmod(path, 0o600)
    with open(path, "r+b") as f:
        f.seek(offset)
        byte = f.read(1)[0]
        f.seek(offset)
        f.write(bytes([byte ^ 0x20]))


def tree_digest(root):
    digest = hashlib.sha256()
    for folder, folders, files in sorted(os.walk(root)):
        folders.sort()
        for name in sorted(files):
            path = os.path.join(folder, name)
            digest.update(path.encode())
            if not os.path.islink(path):
                with open(path, "rb") as f:
                    digest.update(f.read())
    return digest.hexdigest()


def lines_and_reasons_for_every_kind_of_item():
    t = os.path.join(work, "t")
    make("t/good.txt", b"good" * 1000)
    make("t/bad.bin", os.urandom(200000))
    make("t/other.txt", b"other")
    make("t/F/a.txt", b"a" * 5000)
    make("t/F/S/z.txt", os.urandom(30000))
    make("t/plain.mirolvanta", b"plain bytes under a locked name")
    make("t/notes.txt", b"not looked at")
    assert cli("lock", "--password-file", PW, *(os.path.join(t, n) for n in ("good.txt", "bad.bin")))[0] == 0
    assert cli("lock", "--password-file", OLD, os.path.join(t, "other.txt"))[0] == 0
    # A damaged entry in a nested container: damaged before its folders are packed.
    assert cli("lock", "--password-file", PW, os.path.join(t, "F", "S", "z.txt"))[0] == 0
    flip(os.path.join(t, "F", "S", "z.txt.mirolvanta"), 10000)
    assert cli("lock", "--password-file", PW, os.path.join(t, "F"))[0] == 0
    flip(os.path.join(t, "bad.bin.mirolvanta"), 100000)
    os.symlink(os.path.join(t, "bad.bin.mirolvanta"), os.path.join(t, "link.mirolvanta"))
    before = tree_digest(t)

    code, out, err = cli("verify", "--password-file", PW, t)
    assert code == 1, (code, err)
    assert sorted(out.splitlines()) == sorted([
        f"intact\t{t}/good.txt.mirolvanta",
        f"damaged\t{t}/bad.bin.mirolvanta",
        f"other-password\t{t}/other.txt.mirolvanta",
        f"damaged\t{t}/F.dir.mirolvanta",
        f"not-locked\t{t}/plain.mirolvanta",
    ]), out
    assert f"mirolvanta-cli: {t}/bad.bin.mirolvanta: damaged locked file (the first damage lies before byte " in err, err
    assert (f"mirolvanta-cli: {t}/F.dir.mirolvanta: entry S/z.txt.mirolvanta: damaged locked file (the first "
            "damage lies before byte ") in err, err
    assert f"mirolvanta-cli: {t}/other.txt.mirolvanta: locked with another password\n" in err, err
    assert err.endswith("mirolvanta-cli: 1 intact, 2 damaged, 1 locked with another password, 1 not locked\n"), err
    assert tree_digest(t) == before, "verify changed the tree"

    code, out, err = cli("verify", "--password-file", PW, "--old-password-file", OLD,
                         os.path.join(t, "other.txt.mirolvanta"), os.path.join(t, "good.txt.mirolvanta"))
    assert code == 0, err
    assert out == (f"intact\t{t}/good.txt.mirolvanta\n"  # the last path first, as in every batch
                   f"intact-old-password\t{t}/other.txt.mirolvanta\n"), out
    assert err == "mirolvanta-cli: 1 intact, 1 intact under an old password\n", err


def exit_codes_and_the_password_gate():
    make("g/g.txt", b"g")
    g = os.path.join(work, "g")
    assert cli("lock", "--password-file", PW, os.path.join(g, "g.txt"))[0] == 0
    assert cli("verify", "--password-file", PW)[0] == 2
    assert cli("verify", "--password-file", PW, "--password-stdin", g)[0] == 2
    code, out, err = cli("verify", "--password-file", PW, os.path.join(work, "missing"))
    assert code == 1 and out == f"unchecked\t{work}/missing\n", (out, err)
    assert f"mirolvanta-cli: {work}/missing: no such file or folder\n" in err, err
    code, out, err = cli("verify", "--password-stdin", g, stdin=b"not it\n")
    assert code == 1 and out == f"other-password\t{g}/g.txt.mirolvanta\n", (out, err)
    # Once a password is set up, only that one is taken, as by unlock.
    answers = b"1\nRex\n2\nblue\n3\nKoeln\nCorr3ct h\xc3\xb6rse\nCorr3ct h\xc3\xb6rse\n"
    assert cli("setup", stdin=answers)[0] == 0
    code, out, err = cli("verify", "--password-stdin", g, stdin=b"not it\n")
    assert code == 3 and out == "" and err == "mirolvanta-cli: wrong password\n", (code, out, err)
    code, out, err = cli("verify", "--password-file", PW, g)
    assert code == 0 and out == f"intact\t{g}/g.txt.mirolvanta\n", (code, out, err)
    shutil.rmtree(os.path.join(work, "config"))


def completions_offer_verify():
    scripts = os.path.join(os.path.dirname(CLI), "..", "completions")
    offered = subprocess.run(
        ["bash", "-c", 'source "$1"; COMP_WORDS=(mirolvanta-cli verify --o); COMP_CWORD=2; _mirolvanta_cli; '
         'echo "${COMPREPLY[*]}"', "bash", os.path.join(scripts, "mirolvanta-cli.bash")],
        capture_output=True, text=True)
    assert offered.stdout.strip() == "--old-password-file", offered


check("one line per item, the reasons apart, nothing changed", lines_and_reasons_for_every_kind_of_item)
check("exit codes, and the password gate of unlock", exit_codes_and_the_password_gate)
check("bash completion knows verify's options", completions_offer_verify)
subprocess.run(["chmod", "-R", "u+w", work])
shutil.rmtree(work, ignore_errors=True)
sys.exit(check.exit_code())
