#!/usr/bin/python3
"""End-to-end checks of mirolvanta-cli's password commands, on a pseudo-terminal where
a person would type, and with answers piped where there is no terminal.

  credentials_e2e.py MIROLVANTA_CLI FIXTURES_DIR
"""
import os
import resource
import shutil
import signal
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import terminal  # noqa: E402

CLI, FIXTURES = sys.argv[1], sys.argv[2]
work = tempfile.mkdtemp(prefix="mirolvanta-cred-e2e-")
env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(work, "config"))
check = terminal.Checks()


def on_terminal(args, replies, timeout=30.0):
    return terminal.on_terminal(CLI, args, replies, env, timeout)


def piped(args, text=""):
    run = subprocess.run([CLI] + args, input=text.encode(), capture_output=True, env=env,
                         stdin=None, start_new_session=True)  # no controlling terminal
    return run.returncode, run.stdout.decode(), run.stderr.decode()


def setup_on_a_terminal():
    code, shown = on_terminal(["setup"], [
        ("Question 1 [", "1"), ("Answer 1: ", "Rex"),
        ("Question 2 [", "2"), ("Answer 2: ", "blue"),
        ("Question 3 [", "3"), ("Answer 3: ", "Köln"),
        ("Password: ", "Sw0rdfish!"), ("Confirm Password: ", "Sw0rdfish?"),
        ("Password: ", "Sw0rdfish!"), ("Confirm Password: ", "Sw0rdfish!")])
    assert code == 0, shown
    assert "You entered two different passwords." in shown
    assert "Sw0rdfish" not in shown, "the password was echoed"
    assert "Password strength: strong" in shown or "Password strength: medium" in shown
    # Two stored questions hold U+040E U+0407 for an apostrophe: shown with one.
    assert "What is your oldest sibling's birthday month and year?" in shown, shown
    assert "What is your youngest brother's birthday?" in shown, shown
    assert "\u040e" not in shown.lower(), shown


def stored_password_guards_lock_and_unlock():
    path = os.path.join(work, "doc.txt")
    with open(path, "w") as f:
        f.write("contents\n")
    assert piped(["lock", "--password-stdin", path], "wrong\n")[0] == 3
    assert os.path.exists(path)
    code, shown = on_terminal(["lock", path], [("Password: ", "Sw0rdfish!")])
    assert code == 0, shown
    assert piped(["unlock", "--password-stdin", path + ".mirolvanta"], "Sw0rdfish?\n")[0] == 3
    assert piped(["unlock", "--password-stdin", path + ".mirolvanta"], "Sw0rdfish!\n")[0] == 0
    assert open(path).read() == "contents\n"


def passwd_on_a_terminal():
    code, _ = on_terminal(["passwd"], [("Password: ", "not it")])
    assert code == 3
    code, shown = on_terminal(["passwd"], [("Password: ", "Sw0rdfish!"), ("New Password: ", "N3w-one"),
                                           ("Confirm Password: ", "N3w-one"),
                                           ("Re-key the files locked with your previous password now? [Y/n] ", "n")])
    assert code == 0, shown
    assert piped(["lock", "--password-stdin", os.path.join(work, "doc.txt")], "Sw0rdfish!\n")[0] == 3


def forgot_with_piped_answers():
    code, _, err = piped(["passwd", "--forgot"], "rex\nblue\nKöln\n")
    assert code == 3 and "Wrong answers." in err, err
    code, out, err = piped(["passwd", "--forgot"], "Rex\nblue\nKöln\nR3set!\nR3set!\n")
    assert code == 0, err
    assert "Congratulations You have successfully created a new password." in out
    assert piped(["lock", "--password-stdin", os.path.join(work, "doc.txt")], "R3set!\n")[0] == 0


def reference_hashes_accept_their_password():
    folder = os.path.join(work, "config", "Mirolvanta")
    shutil.copy(os.path.join(FIXTURES, "credentials", "config.xml"), os.path.join(folder, "config.xml"))
    path = os.path.join(work, "other.txt")
    with open(path, "w") as f:
        f.write("x")
    assert piped(["lock", "--password-stdin", path], "Correct horse batter\n")[0] == 3
    assert piped(["lock", "--password-stdin", path], "Correct horse battery\n")[0] == 0
    code, out, err = piped(["passwd", "--forgot"], "Rex\nblue\nGrüße aus Köln \nNew1!\nNew1!\n")
    assert code == 0, err
    assert "What was the color of your first car?" in out


def without_room(args, text):
    """Runs the CLI where no file may grow (a file-size limit of 0, as a full disk
    would refuse): root is stopped by it too, unlike by a read-only folder."""
    def no_room():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)  # the write fails with EFBIG instead
        resource.setrlimit(resource.RLIMIT_FSIZE, (0, 0))
    run = subprocess.run([CLI] + args, input=text.encode(), capture_output=True, env=env,
                         start_new_session=True, preexec_fn=no_room)
    return run.returncode, run.stdout.decode(), run.stderr.decode()


def config_write_failures_are_reported():
    config = os.path.join(work, "config", "Mirolvanta", "config.xml")
    before = open(config, "rb").read()
    for args, text in ((["passwd"], "New1!\nNope2!\nNope2!\n"),
                       (["passwd", "--forgot"], "Rex\nblue\nGrüße aus Köln \nNope2!\nNope2!\n")):
        code, out, err = without_room(args, text)
        assert code == 1, (args, code, err)
        assert err.endswith(f"mirolvanta-cli: cannot write {config}: File too large\n"), err
        assert "Congratulations" not in out and "has been changed" not in out, out
        assert open(config, "rb").read() == before, "config.xml changed"
        assert sorted(os.listdir(os.path.dirname(config))) == [".config.lock", "config.xml"], "a leftover"
    path = os.path.join(work, "third.txt")
    with open(path, "w") as f:
        f.write("3")
    assert piped(["lock", "--password-stdin", path], "New1!\n")[0] == 0, "the old password stays in force"
    # A settings folder whose parent is a file: set-up stops before its first question.
    blocked = dict(env, XDG_CONFIG_HOME=os.path.join(work, "third.txt.mirolvanta", "sub"))
    run = subprocess.run([CLI, "setup"], input=b"", capture_output=True, env=blocked, start_new_session=True)
    assert run.returncode == 1, run
    assert run.stderr.decode().startswith("mirolvanta-cli: cannot write "), run.stderr
    assert run.stderr.decode().endswith(": Not a directory\n"), run.stderr
    assert "Question" not in run.stderr.decode() + run.stdout.decode()


check("set-up on a terminal, with a mistyped confirmation", setup_on_a_terminal)
check("only the stored password locks and unlocks", stored_password_guards_lock_and_unlock)
check("passwd checks the current password and replaces it", passwd_on_a_terminal)
check("passwd --forgot refuses wrong answers and resets with right ones", forgot_with_piped_answers)
check("hashes made by the reference implementation accept their password", reference_hashes_accept_their_password)
check("config.xml that cannot be written fails passwd and setup", config_write_failures_are_reported)
shutil.rmtree(work, ignore_errors=True)
sys.exit(check.exit_code())
