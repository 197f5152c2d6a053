"""Runs mirolvanta-cli on a pseudo-terminal, as a person at a terminal would, for the
end-to-end checks; and counts the checks of a script."""
import os
import pty
import select


def on_terminal(cli, args, replies, env, timeout=30.0):
    """Runs `cli` with `args` on a pseudo-terminal; each (prompt, reply) waits for the
    prompt, then types the reply. Returns (exit code, everything the terminal showed)."""
    pid, fd = pty.fork()
    if pid == 0:
        os.execve(cli, [cli] + args, env)
    shown = b""
    pending = list(replies)
    while True:
        ready, _, _ = select.select([fd], [], [], timeout)
        if not ready:
            os.kill(pid, 9)
            raise AssertionError(f"no output; waiting for {pending[:1]}; shown: {shown[-300:]!r}")
        try:
            chunk = os.read(fd, 4096)
        except OSError:
            break
        if not chunk:
            break
        shown += chunk
        # The prompt stands on the last line, after everything shown so far.
        while pending and pending[0][0].encode() in shown.rsplit(b"\n", 1)[-1]:
            os.write(fd, pending.pop(0)[1].encode() + b"\n")
            shown += b"\n"
    _, status = os.waitpid(pid, 0)
    assert not pending, f"never asked {pending[0][0]!r}; shown: {shown[-300:]!r}"
    return os.waitstatus_to_exitcode(status), shown.decode(errors="replace")


class Checks:
    """Runs named checks one after another; a failed check is reported and the others
    still run. `exit_code()` is 1 when any failed."""

    def __init__(self):
        self.passed = self.failed = 0

    def __call__(self, name, function):
        try:
            function()
            self.passed += 1
            print(f"ok   {name}")
        except Exception as error:  # noqa: BLE001 - every failure is reported, not raised
            self.failed += 1
            print(f"FAIL {name}: {error}")

    def exit_code(self):
        print(f"{self.passed} passed, {self.failed} failed")
        return 1 if self.failed else 0
