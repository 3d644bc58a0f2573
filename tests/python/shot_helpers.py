"""Helpers of the tests of shots: a two-sample chi-square test, the counts Qiskit Aer draws for an
OpenQASM text, and the teleportation protocol."""

import numpy as np
import pytest

import vorn


def chi_square_p(counts_a, counts_b):
    """p-value of the two-sample chi-square test that both tallies come from one distribution."""
    from scipy.stats import chi2_contingency

    keys = sorted(set(counts_a) | set(counts_b))
    if len(keys) == 1:
        return 1.0
    table = np.array([[counts_a.get(k, 0) for k in keys], [counts_b.get(k, 0) for k in keys]])
    return chi2_contingency(table)[1]


def aer_counts(text, shots, seed):
    """Aer's tally of `shots` shots of an OpenQASM 2.0 text (skips the test without Qiskit Aer)."""
    qiskit = pytest.importorskip("qiskit")
    aer = pytest.importorskip("qiskit_aer")
    circuit = qiskit.QuantumCircuit.from_qasm_str(text)
    result = aer.AerSimulator(seed_simulator=seed).run(circuit, shots=shots).result()
    # Aer writes registers apart with spaces, the last declared leftmost: the same bit order.
    return {key.replace(" ", ""): value for key, value in result.get_counts().items()}


def teleport(c):
    """Appends to the 3-qubit circuit `c` the teleportation of qubit 0's state onto qubit 2: a Bell
    pair on qubits 1 and 2, the measurements of qubits 0 and 1 into bits 0 and 1, and the x and z
    corrections on qubit 2 conditioned on them. Returns `c`."""
    c.h(1)
    c.cx(1, 2)
    c.cx(0, 1)
    c.h(0)
    c.measure(0, 0)
    c.measure(1, 1)
    fix_x, fix_z = vorn.Circuit(1), vorn.Circuit(1)
    fix_x.x(0)
    fix_z.z(0)
    c.conditioned([1], 1, fix_x, [2])
    c.conditioned([0], 1, fix_z, [2])
    return c
