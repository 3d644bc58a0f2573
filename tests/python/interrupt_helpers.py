"""The check that Ctrl-C interrupts a long call, made on a child process that runs a script."""

import signal
import subprocess
import sys
import time


def assert_ctrl_c_interrupts(script, *args, timeout=120):
    """Runs `script` (with `args`) in a fresh interpreter; the script prints "ready" before its long
    call, "interrupted" when the call raises KeyboardInterrupt, and "intact" once it has checked that
    nothing was left half-changed. A SIGINT is sent a second after "ready"; the child is killed when
    it has not ended `timeout` seconds later."""
    child = subprocess.Popen(
        [sys.executable, "-c", script, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True
    )
    try:
        assert child.stdout.readline() == "ready\n"
        time.sleep(1.0)
        child.send_signal(signal.SIGINT)
        out, err = child.communicate(timeout=timeout)
    finally:
        child.kill()
    assert child.returncode == 0, err
    assert out == "interrupted\nintact\n"
