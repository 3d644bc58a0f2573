"""Runs a script in a fresh interpreter bounded in time and address space, for the inputs whose
failure would be a hang or an allocation of gigabytes: such a failure then ends the child (a
MemoryError, a kill on the deadline) rather than the test run, and shows in what the child prints."""

import resource
import subprocess
import sys


def run_bounded(script, seconds=60, megabytes=1536):
    """Runs `script` under the bounds; returns what it printed on stdout, stripped. A child that
    overruns the time is killed and reported as "timeout"; one that dies reports its stderr."""

    def limit_memory():
        size = megabytes << 20
        resource.setrlimit(resource.RLIMIT_AS, (size, size))

    try:
        child = subprocess.run(
            [sys.executable, "-c", script],
            capture_output=True,
            text=True,
            timeout=seconds,
            preexec_fn=limit_memory,
        )
    except subprocess.TimeoutExpired:
        return "timeout"
    if child.returncode != 0:
        return f"exit {child.returncode}: {child.stderr.strip()[-500:]}"
    return child.stdout.strip()


# Prints the exception a call raises as "Type: message", or "ok" when it returns.
REPORT = """
def report(call):
    try:
        call()
    except BaseException as error:
        print(f"{type(error).__name__}: {error}")
    else:
        print("ok")
"""
