"""Rotations by multiples of pi/2 on the tableau, in the calls that simulate for shots (simulate,
counts): the tableau's expectation values and counts are the state vector's, angles just off a
quarter turn stay on the state vector, and the rule by kind of is_clifford and chosen_method holds."""

import itertools
import math

import numpy as np
import pytest
import vorn

HALF_PI = math.pi / 2
# The tableau's refusal: the specified calls keep their text, the new calls say it in Python's words.
SPECIFIED_REFUSAL = (
    "stabilizer backend requires a Clifford circuit (it contains a non-Clifford gate); use Method::Auto or "
    "Method::StateVector"
)
REFUSAL = (
    "stabilizer backend requires a Clifford circuit (it contains a non-Clifford gate); use method='auto' or "
    "method='statevector'"
)


def _u(theta, phi, lam):
    c, s = math.cos(theta / 2), math.sin(theta / 2)
    return np.array([[c, -np.exp(1j * lam) * s], [np.exp(1j * phi) * s, np.exp(1j * (phi + lam)) * c]])


# The target matrices of the controlled kinds, from the textbook formulas.
TARGETS = {
    "rx": lambda t: np.array(
        [[math.cos(t / 2), -1j * math.sin(t / 2)], [-1j * math.sin(t / 2), math.cos(t / 2)]]
    ),
    "ry": lambda t: np.array([[math.cos(t / 2), -math.sin(t / 2)], [math.sin(t / 2), math.cos(t / 2)]]),
    "rz": lambda t: np.diag([np.exp(-0.5j * t), np.exp(0.5j * t)]),
    "p": lambda t: np.diag([1, np.exp(1j * t)]),
    "u": _u,
    "u4": lambda theta, phi, lam, gamma: np.exp(1j * gamma) * _u(theta, phi, lam),
}
PAULIS = [np.eye(2), np.array([[0, 1], [1, 0]]), np.array([[0, -1j], [1j, 0]]), np.diag([1, -1])]


def controlled_is_clifford(target):
    """A controlled target is Clifford exactly when the target is a Pauli times 1, i, -1 or -i."""
    for pauli in PAULIS:
        c = np.trace(pauli.conj().T @ target) / 2
        if abs(abs(c) - 1) < 1e-9:
            return min(abs(c - z) for z in (1, 1j, -1, -1j)) < 1e-9
    return False


# builder, qubits, angles, the controlled target (None: Clifford at every multiple of pi/2)
KINDS = [
    ("rx", 1, 1, None),
    ("ry", 1, 1, None),
    ("rz", 1, 1, None),
    ("u", 1, 3, None),
    ("rxx", 2, 1, None),
    ("rzz", 2, 1, None),
    ("crx", 2, 1, "rx"),
    ("cry", 2, 1, "ry"),
    ("crz", 2, 1, "rz"),
    ("cp", 2, 1, "p"),
    ("cu", 2, 3, "u"),
    ("cu4", 2, 4, "u4"),
]
PAULI_STRINGS = ["".join(p) for p in itertools.product("IXYZ", repeat=2)]


def quarter_turns(n_angles):
    """Every multiple of pi/2 from -2 pi to 4 pi for one angle; every quarter turn of a period for more."""
    if n_angles == 1:
        return [(k,) for k in range(-4, 9)]
    return list(itertools.product(range(4), repeat=n_angles))


def spread_circuit(builder, n_qubits, angles, on=(1, 0)):
    """The gate between Clifford layers that spread the state, so that a wrong axis or sign shows."""
    c = vorn.Circuit(2)
    c.h(0)
    c.h(1)
    c.s(1)
    c.cx(0, 1)
    c.sx(0)
    getattr(c, builder)(*on[:n_qubits], *angles)
    c.h(1)
    c.s(0)
    c.measure_all()
    return c


@pytest.mark.parametrize("builder,n_qubits,n_angles,target", KINDS, ids=[k[0] for k in KINDS])
def test_each_rotation_at_each_quarter_turn_runs_on_the_tableau_as_on_the_state_vector(
    builder, n_qubits, n_angles, target
):
    for turns in quarter_turns(n_angles):
        angles = [k * HALF_PI for k in turns]
        clifford = target is None or controlled_is_clifford(TARGETS[target](*angles))
        c = spread_circuit(builder, n_qubits, angles)
        chosen = vorn.simulate(c)
        reference = vorn.simulate(c, method="statevector")
        assert chosen.name == ("stabilizer" if clifford else "state vector"), (builder, turns)
        # The rule by kind of the specified functions does not look at angles.
        assert not vorn.is_clifford(c)
        assert vorn.chosen_method(c) == "statevector"
        # All sixteen Pauli expectation values fix the two-qubit state up to its global phase.
        for pauli in PAULI_STRINGS:
            assert chosen.expval(pauli) == pytest.approx(reference.expval(pauli), abs=1e-12), (
                builder,
                turns,
                pauli,
            )
        if clifford:
            assert vorn.simulate(c, method="stabilizer").name == "stabilizer"


# A near miss just outside the tolerance (1e-12 on the angle) falls back to the state vector and is
# refused by the tableau; just inside it still runs on the tableau.
@pytest.mark.parametrize(
    "builder,n_qubits,turns",
    [("rx", 1, 1), ("ry", 1, -1), ("rz", 1, 2), ("u", 1, 1), ("rzz", 2, 1), ("crz", 2, 2), ("cp", 2, 2)],
)
@pytest.mark.parametrize("offset,on_tableau", [(3e-12, False), (-3e-12, False), (0.5e-12, True)])
def test_angles_near_a_quarter_turn(builder, n_qubits, turns, offset, on_tableau):
    angles = [turns * HALF_PI + offset] + ([0.0, math.pi] if builder == "u" else [])
    c = spread_circuit(builder, n_qubits, angles)
    assert vorn.simulate(c).name == ("stabilizer" if on_tableau else "state vector")
    if on_tableau:
        assert vorn.simulate(c, method="stabilizer").expval("XZ") == pytest.approx(
            vorn.simulate(c, method="statevector").expval("XZ"), abs=1e-11
        )
    else:
        with pytest.raises(ValueError) as refused:
            vorn.counts(c, shots=10, method="stabilizer")
        assert str(refused.value) == REFUSAL


def test_the_specified_calls_keep_the_rule_by_kind():
    c = vorn.Circuit(1)
    c.rz(0, HALF_PI)
    c.measure(0, 0)
    assert vorn.sample(c, seed=1) in ([0], [1])
    with pytest.raises(ValueError) as refused:
        vorn.sample(c, seed=1, method="stabilizer")
    assert str(refused.value) == SPECIFIED_REFUSAL
    with pytest.raises(ValueError) as refused:
        vorn.expval(c, "Z", method="stabilizer")
    assert str(refused.value) == SPECIFIED_REFUSAL


def test_counts_on_the_tableau_follow_the_state_vectors_probabilities():
    # Rotations only; the last ones interfere, leaving four of the eight outcomes (a wrong phase
    # anywhere would leave others).
    c = vorn.Circuit(3)
    c.ry(0, HALF_PI)
    c.rx(1, -HALF_PI)
    c.u(2, HALF_PI, 0.0, math.pi)
    c.crx(0, 2, math.pi)
    c.rzz(1, 2, 3 * HALF_PI)
    c.rx(1, HALF_PI)
    c.crz(1, 0, math.pi)
    c.ry(0, -HALF_PI)
    c.u(2, HALF_PI, HALF_PI, 0.0)
    c.measure_all()
    assert vorn.simulate(c).name == "stabilizer"
    probabilities = vorn.run(c).probabilities()
    shots = 40_000
    counts = vorn.counts(c, shots=shots, seed=9)
    expected = {format(i, "03b"): p for i, p in enumerate(probabilities) if p > 1e-12}
    assert set(counts) == set(expected) == {"010", "011", "100", "101"}
    chi_square = sum((counts[b] - shots * p) ** 2 / (shots * p) for b, p in expected.items())
    assert chi_square < 25.0  # far beyond the 0.9999 quantile for these few degrees of freedom


def test_shot_by_shot_circuits_take_them_too():
    # A conditioned rx(pi) is an x: the second bit copies the first.
    flip = vorn.Circuit(1)
    flip.rx(0, math.pi)
    c = vorn.Circuit(2)
    c.ry(0, HALF_PI)
    c.measure(0, 0)
    c.conditioned([0], 1, flip, [1])
    c.measure(1, 1)
    simulation = vorn.simulate(c)
    assert simulation.name == "stabilizer"
    counts = simulation.counts(400, seed=3)
    assert set(counts) <= {"00", "11"} and min(counts.values()) > 100


def _qiskit_ghz(n):
    qiskit = pytest.importorskip("qiskit")
    qc = qiskit.QuantumCircuit(n)
    qc.h(0)
    for q in range(n - 1):
        qc.cx(q, q + 1)
    qc.measure_all()
    return qiskit.transpile(qc, basis_gates=["rz", "sx", "cx"], optimization_level=1)


@pytest.mark.parametrize("n", [5, 40])
def test_a_ghz_transpiled_by_qiskit_counts_on_the_tableau(n):
    qiskit = pytest.importorskip("qiskit")
    transpiled = _qiskit_ghz(n)
    assert {"rz", "sx", "cx"} <= set(transpiled.count_ops())
    read = [
        vorn.from_qiskit(transpiled),
        vorn.from_qasm(qiskit.qasm2.dumps(transpiled), dialect="standard"),
    ]
    for c in read:
        assert vorn.simulate(c).name == "stabilizer"
        counts = vorn.counts(c, shots=2000, seed=4)
        assert set(counts) == {"0" * n, "1" * n}
        assert 800 < counts["0" * n] < 1200
    if n <= 5:
        for c in read:
            tableau = vorn.simulate(c, method="stabilizer")
            state_vector = vorn.simulate(c, method="statevector")
            for pauli in ("Z" * n, "X" * n, "Y" * 2 + "X" * (n - 2), "Z" + "I" * (n - 1)):
                assert tableau.expval(pauli) == pytest.approx(state_vector.expval(pauli), abs=1e-12)
