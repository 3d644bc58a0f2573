"""Dynamic Clifford circuits shot by shot on the stabilizer tableau.

Distributions are checked against the state-vector trajectory back end and Qiskit Aer by a
chi-square test at fixed seeds; certain outcomes are checked exactly.
"""

import random

import numpy as np
import pytest

import vorn
from shot_helpers import aer_counts, chi_square_p

HEAD = 'OPENQASM 2.0;\ninclude "qelib1.inc";\n'

# Clifford circuits whose meaning needs measurement where it stands: (name, OpenQASM text).
CLIFFORD_FILES = [
    (
        "teleport",
        HEAD
        + "qreg q[3];\ncreg a[1];\ncreg b[1];\ncreg r[1];\n"
        + "h q[0];\ns q[0];\nh q[1];\ncx q[1],q[2];\ncx q[0],q[1];\nh q[0];\n"
        + "measure q[0] -> a[0];\nmeasure q[1] -> b[0];\nif(b==1) x q[2];\nif(a==1) z q[2];\n"
        + "sdg q[2];\nh q[2];\nmeasure q[2] -> r[0];\n",
    ),
    (
        "reuse",
        HEAD
        + "qreg q[2];\ncreg c[4];\nh q[0];\nmeasure q[0] -> c[0];\nh q[0];\ncx q[0],q[1];\n"
        + "measure q[0] -> c[1];\ns q[0];\nh q[0];\nmeasure q[0] -> c[2];\nmeasure q[1] -> c[3];\n",
    ),
    (
        "syndrome",
        HEAD
        + "qreg d[3];\nqreg anc[2];\ncreg syn[2];\ncreg out[3];\n"
        + "h d[0];\ncx d[0],d[1];\ncx d[0],d[2];\nh d[1];\n"
        + "cx d[0],anc[0];\ncx d[1],anc[0];\ncx d[1],anc[1];\ncx d[2],anc[1];\n"
        + "measure anc[0] -> syn[0];\nmeasure anc[1] -> syn[1];\n"
        + "if(syn==1) x d[0];\nif(syn==3) x d[1];\nif(syn==2) x d[2];\n"
        + "reset anc;\ncx d[0],anc[0];\ncx d[1],anc[0];\nmeasure anc[0] -> syn[0];\n"
        + "measure d -> out;\n",
    ),
]


def random_dynamic_clifford(seed, n_qubits=4, length=30, n_bits=6):
    """Clifford gates, measurements where they stand, resets and conditioned gates at random."""
    rng = random.Random(seed)
    c = vorn.Circuit(n_qubits)
    c.measurements_collapse = True
    written = 0
    for _ in range(length):
        q = rng.randrange(n_qubits)
        roll = rng.random()
        if roll < 0.15 and written < n_bits:
            c.measure(q, written)
            written += 1
        elif roll < 0.22:
            c.reset(q)
        elif roll < 0.32 and written > 0:
            fix = vorn.Circuit(1)
            getattr(fix, rng.choice(["x", "z", "h", "s"]))(0)
            c.conditioned([rng.randrange(written)], rng.randrange(2), fix, [q])
        elif roll < 0.6:
            other = rng.choice([p for p in range(n_qubits) if p != q])
            getattr(c, rng.choice(["cx", "cz", "cy", "swap"]))(q, other)
        else:
            getattr(c, rng.choice(["h", "s", "sdg", "x", "y", "z", "sx"]))(q)
    while written < n_bits:
        c.measure(written % n_qubits, written)
        written += 1
    return c


@pytest.mark.parametrize("name,text", CLIFFORD_FILES, ids=[n for n, _ in CLIFFORD_FILES])
def test_standard_files_agree_with_the_trajectory_method_and_aer(name, text):
    circuit = vorn.from_qasm(text, dialect="standard")
    assert vorn.simulate(circuit).name == "stabilizer"
    ours = vorn.counts(circuit, shots=4000, seed=7)
    assert sum(ours.values()) == 4000
    # At a fixed seed a correct simulator passes a 0.1% test; a wrong distribution fails it by far.
    assert chi_square_p(ours, vorn.counts(circuit, shots=4000, seed=8, method="trajectory")) > 1e-3
    assert chi_square_p(ours, aer_counts(text, 4000, 7)) > 1e-3


@pytest.mark.parametrize("seed", range(6))
def test_random_dynamic_clifford_circuits_agree_with_the_trajectory_method(seed):
    circuit = random_dynamic_clifford(seed)
    assert vorn.chosen_method(circuit) == "stabilizer"
    ours = vorn.counts(circuit, shots=4000, seed=seed, method="stabilizer")
    theirs = vorn.counts(circuit, shots=4000, seed=seed + 100, method="trajectory")
    assert chi_square_p(ours, theirs) > 1e-3, (ours, theirs)


def test_certain_outcomes_are_exact():
    text = HEAD + "qreg q[1];\ncreg c[2];\nx q[0];\nmeasure q[0] -> c[0];\nx q[0];\nmeasure q[0] -> c[1];\n"
    circuit = vorn.from_qasm(text, dialect="standard")
    assert vorn.chosen_method(circuit) == "stabilizer"
    for method in ("auto", "stabilizer"):
        assert vorn.counts(circuit, shots=100, seed=1, method=method) == {"01": 100}


def test_shots_depend_on_the_seed_alone():
    circuit = vorn.from_qasm(CLIFFORD_FILES[2][1], dialect="standard")
    before = vorn.num_threads()
    tables = []
    try:
        for threads in (1, 2, 3):
            vorn.set_num_threads(threads)
            tables.append(vorn.simulate(circuit).samples(2000, seed=5))
    finally:
        vorn.set_num_threads(before)
    assert np.array_equal(tables[0], tables[1])
    assert np.array_equal(tables[0], tables[2])
    assert np.array_equal(tables[0], vorn.simulate(circuit).samples(2000, seed=5))
    assert not np.array_equal(tables[0], vorn.simulate(circuit).samples(2000, seed=6))


def test_refusals():
    c = vorn.Circuit(2)
    c.reset(0)
    c.t(1)
    with pytest.raises(ValueError, match="requires a Clifford circuit"):
        vorn.simulate(c, method="stabilizer")
    clifford = vorn.Circuit(1)
    clifford.reset(0)
    simulation = vorn.simulate(clifford, method="stabilizer")
    with pytest.raises(ValueError, match="no single final state"):
        simulation.expval("Z")
    with pytest.raises(ValueError, match="shot by shot"):
        _ = simulation.state
