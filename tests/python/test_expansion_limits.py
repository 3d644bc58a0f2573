"""Blocks that share their sub-circuits: forty levels, each placing the level below twice, store a
hundred and sixty records that expand to 2^42. The calls that only ask about a circuit answer from what is
stored; those that must expand it refuse before they start, naming both sizes. Each case runs in a
child bounded in time and memory, since an unbounded walk would take hours and terabytes."""

import textwrap

import pytest
from bounded_helpers import run_bounded
from interrupt_helpers import assert_ctrl_c_interrupts

import vorn

BUILD = textwrap.dedent(
    """
    import pickle, vorn

    def show(call):
        try:
            print(call())
        except BaseException as error:
            print(f"{type(error).__name__}: {error}")

    def doubling(bottom, levels):
        for _ in range(levels):
            level = vorn.Circuit(2)
            level.append(bottom, [0, 1])
            level.append(bottom, [1, 0])
            bottom = level
        return bottom

    bell = vorn.Circuit(2)
    bell.h(0)
    bell.cx(0, 1)
    measured = vorn.Circuit(2)
    measured.h(0)
    measured.measure(0, 0)
    clifford = doubling(bell, 40)
    measuring = doubling(measured, 40)
    conditioned = vorn.Circuit(1)
    conditioned.x(0)
    for _ in range(40):
        level = vorn.Circuit(1)
        level.conditioned([0], 1, conditioned, [0])
        level.conditioned([0], 1, conditioned, [0])
        conditioned = level
    loaded = pickle.loads(pickle.dumps(clifford))
    """
)

RECORDS = "ValueError: vorn: the circuit's 162 stored records expand to 4398046511102 records, past the bound of 67108864"

# call -> what it prints (its result, or the exception it raises).
EXPANSION_CASES = {
    "is_clifford": ("vorn.is_clifford(clifford)", "True"),
    "is_clifford, loaded from a pickle": ("vorn.is_clifford(loaded)", "True"),
    "is_clifford, conditioned": ("vorn.is_clifford(conditioned)", "False"),
    "chosen_method": ("vorn.chosen_method(clifford)", "stabilizer"),
    "chosen_method, measuring": ("vorn.chosen_method(measuring)", "stabilizer"),
    "chosen_method, conditioned": ("vorn.chosen_method(conditioned)", "stabilizer"),
    # One definition per level, called twice by the next.
    "to_qasm": ("vorn.to_qasm(clifford).endswith('circ_40 q[0],q[1];\\ncirc_40 q[1],q[0];\\n')", "True"),
    "to_qasm standard": (
        "vorn.to_qasm(clifford, dialect='standard').count('gate circ')",
        "40",
    ),
    "to_qasm, measuring": ("vorn.to_qasm(measuring).count('measure')", "1"),
    # The standard language has no definition that measures: such blocks are written in place.
    "to_qasm standard, measuring": (
        "vorn.to_qasm(measuring, dialect='standard')",
        "ValueError: qasm: the circuit's 162 stored records expand to 2199023255552 statements, past the bound of "
        "67108864",
    ),
    # Conditioned operations are written in place in either dialect.
    "to_qasm, conditioned": (
        "vorn.to_qasm(conditioned)",
        "ValueError: qasm: the circuit's 160 stored records expand to 1099511627776 statements, past the bound of "
        "67108864",
    ),
    "run": ("vorn.run(clifford)", RECORDS),
    "run, loaded from a pickle": ("vorn.run(loaded)", RECORDS),
    "run_with_probes": ("vorn.run_with_probes(clifford)", RECORDS),
    "sample": ("vorn.sample(clifford, seed=1)", RECORDS),
    "expval": ("vorn.expval(clifford, 'ZZ')", RECORDS),
    "simulate": ("vorn.simulate(clifford)", RECORDS),
    "counts": ("vorn.counts(clifford, shots=10, seed=1)", RECORDS),
    "counts, trajectory": ("vorn.counts(clifford, shots=10, seed=1, method='trajectory')", RECORDS),
    "counts with noise": (
        "vorn.counts(clifford, shots=10, seed=1, noise=vorn.NoiseModel())",
        RECORDS,
    ),
    "evolve": ("vorn.run(bell).evolve(clifford)", RECORDS),
    "counts, conditioned": (
        "vorn.counts(conditioned, shots=10, seed=1)",
        "ValueError: vorn: the circuit's 160 stored records expand to 3298534883326 records, past the bound of "
        "67108864",
    ),
}


@pytest.mark.parametrize("case", EXPANSION_CASES)
def test_shared_blocks_are_answered_or_refused_by_their_stored_size(case):
    call, expected = EXPANSION_CASES[case]
    script = BUILD + f"\nshow(lambda: {call})\n"
    assert run_bounded(script, seconds=60, megabytes=1024) == expected


_INTERRUPTED = textwrap.dedent(
    """
    import vorn

    # Measuring blocks are written in place in the standard dialect: 2^25 statements, within the
    # bound, written for many seconds.
    measured = vorn.Circuit(2)
    measured.h(0)
    measured.measure(0, 0)
    for _ in range(24):
        level = vorn.Circuit(2)
        level.append(measured, [0, 1])
        level.append(measured, [1, 0])
        measured = level
    before = vorn.to_qasm(measured)
    print("ready", flush=True)
    try:
        vorn.to_qasm(measured, dialect="standard")
    except KeyboardInterrupt:
        print("interrupted", flush=True)
    assert vorn.to_qasm(measured) == before
    print("intact", flush=True)
    """
)


def test_ctrl_c_interrupts_a_long_text():
    assert_ctrl_c_interrupts(_INTERRUPTED)
