"""Blocks nested as deeply as a loop can make them: the process must survive, the nesting bound is
reported as an exception that leaves the circuit unchanged, and every walk over nested blocks works
at the deepest nesting allowed.

Each scenario runs in a subprocess, so that a crash (a stack overflow ends the interpreter) is
reported as a failure of that test instead of ending the test run.
"""

import subprocess
import sys

import pytest

import vorn

# Builds one-qubit circuits in a loop, each holding the previous one as a block, for LEVELS
# attempts, the way a user would; keeps going after the first refusal, as a loop that catches and
# ignores errors would. Then runs every walk on the deepest circuit, on a thread whose stack is an
# eighth of the default one, and frees it there.
SCRIPT = r"""
import math, threading
import vorn

LEVELS = {levels}
bound = vorn.Circuit.max_nesting_depth
expected = "vorn: blocks cannot be nested more than %d levels deep" % bound

c = vorn.Circuit(1, "leaf")
c.h(0)
refused = 0
first_refused = None
for level in range(1, LEVELS + 1):
    nxt = vorn.Circuit(1)
    nxt.s(0)
    # Rendering every time would dominate the loop: the refused circuit is compared in full at
    # the first refusal and every 100,000 levels.
    compare = level == bound + 1 or level % 100_000 == 0
    before = compare and (str(nxt), vorn.to_qasm(nxt), nxt.nesting_depth)
    try:
        nxt.append(c, [0])
    except ValueError as error:
        assert str(error) == expected, str(error)
        assert not compare or (str(nxt), vorn.to_qasm(nxt), nxt.nesting_depth) == before
        refused += 1
        first_refused = first_refused or level
        continue
    nxt.probe()
    c = nxt
assert first_refused == bound + 1, first_refused
assert refused == LEVELS - bound, refused
assert c.nesting_depth == bound

def walks():
    global c
    depth = c.nesting_depth
    # h on the leaf, then one s per level: r at |0>, r * i^depth at |1>.
    r = 1 / math.sqrt(2)
    want = [r, r * 1j ** (depth % 4)]
    def check(state):
        assert len(state) == 2
        assert all(abs(state[i] - want[i]) < 1e-9 for i in range(2)), (state[0], state[1])
    check(vorn.run(c))
    check(vorn.run(c, "wide"))
    probes = vorn.run_with_probes(c)
    check(probes.final)
    assert len(probes.probes) == depth
    assert vorn.is_clifford(c) and vorn.chosen_method(c) == "stabilizer"
    x = {{0: 1.0, 1: 0.0, 2: -1.0, 3: 0.0}}[depth % 4]
    assert abs(vorn.expval(c, "X") - x) < 1e-12
    assert abs(vorn.expval(c, "X", method="statevector") - x) < 1e-9
    assert vorn.sample(c, seed=3) == []
    text = vorn.to_qasm(c)
    assert text.count("\ngate ") == depth
    again = vorn.from_qasm(text)
    assert again.nesting_depth == depth
    check(vorn.run(again))
    assert str(c).count("\n") > 0 and repr(c) == "<vorn.Circuit n_qubits=1>"
    assert c.decompose().nesting_depth == depth - 1
    del c

errors = []
def guarded():
    try:
        walks()
    except BaseException as error:
        errors.append(error)
threading.stack_size(1 << 20)
worker = threading.Thread(target=guarded)
worker.start()
worker.join()
if errors:
    raise errors[0]
print("ok", refused)
"""


@pytest.mark.parametrize("levels", [100_000, 1_000_000])
def test_deep_nesting_loop_is_refused_at_the_bound_and_every_walk_survives(levels):
    result = subprocess.run(
        [sys.executable, "-c", SCRIPT.format(levels=levels)],
        check=False,
        capture_output=True,
        text=True,
        timeout=600,
    )
    assert result.returncode == 0, (result.returncode, result.stderr[-3000:])
    assert result.stdout.split() == ["ok", str(levels - vorn.Circuit.max_nesting_depth)]


def test_the_bound_and_the_depth_are_visible():
    assert vorn.Circuit.max_nesting_depth == 256
    leaf = vorn.Circuit(2)
    assert leaf.nesting_depth == 0
    outer = vorn.Circuit(3)
    outer.append(leaf, [0, 2])
    outer.append(outer, [0, 1, 2])
    assert outer.nesting_depth == 2
    assert outer.decompose().nesting_depth == 1
