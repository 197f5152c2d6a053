#!/usr/bin/env python3
"""Files locked before a password change, through mirolvanta-cli: unlock with the old
password from files and on a pseudo-terminal, and rekey.

    password_change_e2e.py MIROLVANTA_CLI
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
work = tempfile.mkdtemp(prefix="mirolvanta-pwchange-e2e-")
env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(work, "config"))
check = terminal.Checks()
OLD, NEW = os.path.join(work, "old.pw"), os.path.join(work, "new.pw")
for path, text in ((OLD, "the old one\n"), (NEW, "the new one\n")):
    with open(path, "w") as f:
        f.write(text)


def on_terminal(args, replies, timeout=30.0):
    return terminal.on_terminal(CLI, args, replies, env, timeout)


def cli(*args):
    run = subprocess.run([CLI, *args], capture_output=True, env=env, start_new_session=True)
    return run.returncode, run.stderr.decode()


def make(name, text):
    path = os.path.join(work, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)
    return path


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def unlock_with_old_password_files():
    a = make("a/a.txt", "a")
    make("a/F/inner.txt", "inner")
    assert cli("lock", "--password-file", OLD, a, os.path.join(work, "a", "F"))[0] == 0
    code, err = cli("unlock", "--password-file", NEW, a + ".mirolvanta")
    assert code == 1 and "wrong password" in err, err
    code, err = cli("unlock", "--password-file", NEW, "--old-password-file", NEW, "--old-password-file", OLD,
                    a + ".mirolvanta", os.path.join(work, "a", "F.dir.mirolvanta"))
    assert code == 0, err
    assert open(a).read() == "a" and open(os.path.join(work, "a", "F", "inner.txt")).read() == "inner"


def unlock_asks_for_the_old_password_on_a_terminal():
    b = make("b/b.txt", "b")
    make("b/G/x.txt", "x")
    make("b/G/y.txt", "y")
    assert cli("lock", "--password-file", OLD, b, os.path.join(work, "b", "G"))[0] == 0
    code, shown = on_terminal(["unlock", "--password-file", NEW, b + ".mirolvanta"],
                              [("Password (empty to skip): ", "")])
    assert code == 1 and "1 item was locked with another password" in shown, shown
    code, shown = on_terminal(["unlock", "--password-file", NEW, b + ".mirolvanta",
                               os.path.join(work, "b", "G.dir.mirolvanta")],
                              [("2 items were locked with another password. Password (empty to skip): ", "wrong"),
                               ("2 items were locked with another password. Password (empty to skip): ", "the old one")])
    assert code == 0, shown
    assert "that password opens none of them" in shown and "the old one" not in shown, shown
    assert open(b).read() == "b" and open(os.path.join(work, "b", "G", "y.txt")).read() == "y"


def rekey_moves_files_to_the_new_password():
    c = make("c/c.txt", "c" * 100000)
    make("c/H/deep/z.txt", "z")
    assert cli("lock", "--password-file", OLD, c, os.path.join(work, "c", "H"))[0] == 0
    locked = [c + ".mirolvanta", os.path.join(work, "c", "H.dir.mirolvanta")]
    before = [digest(p) for p in locked]
    code, err = cli("rekey", "--password-file", NEW, "--old-password-file", os.path.join(work, "new.pw"),
                    os.path.join(work, "c"))
    assert code == 1 and "0 files re-keyed, 2 locked with yet another password" in err, err
    assert [digest(p) for p in locked] == before
    code, err = cli("rekey", "--password-file", NEW, "--old-password-file", OLD, os.path.join(work, "c"))
    assert code == 0 and "2 files re-keyed, 0 locked with yet another password" in err, err
    assert cli("unlock", "--password-file", OLD, *locked)[0] == 1
    code, err = cli("unlock", "--password-file", NEW, *locked)
    assert code == 0, err
    assert open(c).read() == "c" * 100000 and open(os.path.join(work, "c", "H", "deep", "z.txt")).read() == "z"
    assert cli("rekey", "--password-file", NEW, os.path.join(work, "c"))[0] == 2


def passwd_offers_to_rekey_and_forgot_says_what_a_reset_cannot_do():
    d = make("d/inner/d.txt", "locked before the change")
    answers = "1\nRex\n2\nblue\n3\nKoeln\nFirst-Pw1\nFirst-Pw1\n"
    run = subprocess.run([CLI, "setup"], input=answers.encode(), capture_output=True, env=env, start_new_session=True)
    assert run.returncode == 0, run.stderr.decode()
    run = subprocess.run([CLI, "lock", "--password-stdin", d], input=b"First-Pw1\n", capture_output=True, env=env,
                         start_new_session=True)
    assert run.returncode == 0, run.stderr.decode()
    code, shown = on_terminal(["passwd"], [("Password: ", "First-Pw1"), ("New Password: ", "Second-Pw2"),
                                           ("Confirm Password: ", "Second-Pw2"), ("now? [Y/n] ", "y"),
                                           ("Folder to search [", os.path.join(work, "d"))])
    assert code == 0 and "1 file re-keyed" in shown, shown
    run = subprocess.run([CLI, "unlock", "--password-stdin", d + ".mirolvanta"], input=b"Second-Pw2\n",
                         capture_output=True, env=env, start_new_session=True)
    assert run.returncode == 0 and open(d).read() == "locked before the change", run.stderr.decode()
    run = subprocess.run([CLI, "passwd", "--forgot"], input="Rex\nblue\nKoeln\nThird-Pw3\nThird-Pw3\n".encode(),
                         capture_output=True, env=env, start_new_session=True)
    out = run.stdout.decode()
    assert run.returncode == 0 and out.count("open only with it") == 2, out
    shutil.rmtree(os.path.join(work, "config"))


check("unlock takes old passwords from files", unlock_with_old_password_files)
check("unlock asks for the old password on a terminal", unlock_asks_for_the_old_password_on_a_terminal)
check("rekey moves files and containers to the new password", rekey_moves_files_to_the_new_password)
check("passwd offers to re-key; a reset says what it cannot do", passwd_offers_to_rekey_and_forgot_says_what_a_reset_cannot_do)
subprocess.run(["chmod", "-R", "u+w", work])
shutil.rmtree(work, ignore_errors=True)
sys.exit(check.exit_code())
