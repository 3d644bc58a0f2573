"""The thread count and the worker pool from Python: a count past the cap is refused, and a pool whose
threads the system cannot start raises, leaving the process usable."""

import os
import subprocess
import sys
import textwrap

import pytest

import vorn

# 1024, or the hardware's own count where that is larger.
CAP = max(1024, os.cpu_count() or 1)


@pytest.fixture
def three_threads():
    before = vorn.num_threads()
    vorn.set_num_threads(3)
    yield
    vorn.set_num_threads(before)


@pytest.mark.parametrize("threads", [CAP + 1, 10**6, 2**32 - 1])
def test_counts_past_the_cap_are_refused(three_threads, threads):
    with pytest.raises(ValueError) as raised:
        vorn.set_num_threads(threads)
    assert str(raised.value) == f"vorn: {threads} threads is more than the {CAP} the worker pool may have"
    assert vorn.num_threads() == 3


def test_the_cap_itself_is_accepted(three_threads):
    # Only stored: the pool is built by the next loop, and the fixture sets 3 again first.
    vorn.set_num_threads(CAP)
    assert vorn.num_threads() == CAP


# A child whose address space leaves room for about a hundred thread stacks asks for the cap. The
# pool cannot start, says how many of its workers could not be started, and nothing is left
# half-built: the same call fails the same way, and with fewer threads the run gives the very bits
# of a run on one thread.
_START_FAILURE = textwrap.dedent(
    """
    import resource, sys, vorn

    c = vorn.Circuit(15)
    for q in range(15):
        c.h(q)
        c.t(q)
    mapped = int(open("/proc/self/statm").read().split()[0]) * resource.getpagesize()
    resource.setrlimit(resource.RLIMIT_AS, (mapped + 2**30, resource.RLIM_INFINITY))
    if sys.argv[1] == "call":
        vorn.set_num_threads(int(sys.argv[2]))
    for _ in range(2):
        try:
            vorn.run(c)
            print("started")
        except (RuntimeError, MemoryError) as error:
            print(type(error).__name__, error)
    vorn.set_num_threads(1)
    expected = list(vorn.run(c))
    vorn.set_num_threads(2)
    print(list(vorn.run(c)) == expected)
    """
)


@pytest.mark.parametrize("how", ["call", "environment"])
def test_a_pool_that_cannot_start_raises_and_leaves_the_process_usable(how):
    env = dict(os.environ)
    env.pop("VORN_NUM_THREADS", None)
    if how == "environment":
        env["VORN_NUM_THREADS"] = str(CAP)
    result = subprocess.run(
        [sys.executable, "-c", _START_FAILURE, how, str(CAP)],
        capture_output=True,
        text=True,
        timeout=60,
        env=env,
    )
    assert result.returncode == 0, result.stderr
    lines = result.stdout.splitlines()
    assert len(lines) == 3, result.stdout
    prefix = "RuntimeError vorn: could not start "
    suffix = f" of the {CAP - 1} worker threads of a pool of {CAP} threads: "
    for line in lines[:2]:
        assert line.startswith(prefix) and suffix in line, line
        assert 0 < int(line[len(prefix) :].split()[0]) < CAP
    assert lines[2] == "True"
