"""Helpers of the tests that compare tallies of shots: a two-sample chi-square test, and the counts
Qiskit Aer draws for an OpenQASM text."""

import numpy as np
import pytest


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
