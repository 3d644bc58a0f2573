"""The vorn.qubit PennyLane device against PennyLane's own default.qubit and default.mixed: wire
order and labels, every measurement analytically and with shots, noise channels, mid-circuit
measurements and gradients. PennyLane's own device suite runs too, from the test command
(scripts/pennylane_device_suite.sh). Skipped when PennyLane is not installed."""

import sys

import numpy as np
import pytest

qml = pytest.importorskip("pennylane")
from pennylane import numpy as pnp  # noqa: E402

from vorn.pennylane import VornQubit  # noqa: E402

WIRES = ["a", 3, 0]
SHOTS = 20000
# Sampled estimates of quantities in [-2, 2] from SHOTS shots: a few standard errors.
SAMPLING_ATOL = 0.05


def _body(x):
    qml.RX(x, wires="a")
    qml.CNOT(wires=["a", 3])
    qml.Rot(0.3, -0.4, 0.5, wires=0)
    qml.IsingYY(0.7, wires=[3, 0])
    qml.QubitUnitary(qml.matrix(qml.Hadamard(0) @ qml.T(1)), wires=[0, "a"])
    qml.CRY(0.25, wires=[0, 3])


def _qnode(device, measure, shots=None):
    def circuit(x):
        _body(x)
        return measure()

    node = qml.QNode(circuit, device)
    return qml.set_shots(node, shots) if shots else node


MEASUREMENTS = {
    "state": lambda: qml.state(),
    "probs of some wires, reordered": lambda: qml.probs(wires=[0, "a"]),
    "expval of a Pauli word": lambda: qml.expval(qml.PauliZ("a") @ qml.PauliX(3)),
    "expval of a Hamiltonian": lambda: qml.expval(0.5 * qml.PauliY(0) - qml.PauliZ(3) @ qml.PauliZ("a")),
    "expval of a Hermitian": lambda: qml.expval(
        qml.Hermitian(np.array([[1.0, 0.5j], [-0.5j, -2.0]]), wires=3)
    ),
    "var of a sum": lambda: qml.var(qml.PauliY(0) + 0.5 * qml.PauliX(3)),
    "several at once": lambda: (qml.expval(qml.PauliX("a")), qml.probs(wires=[3]), qml.var(qml.PauliZ(0))),
    "density matrix of a wire": lambda: qml.density_matrix(wires=[3]),
}


@pytest.mark.parametrize("measure", MEASUREMENTS.values(), ids=MEASUREMENTS.keys())
def test_analytic_results_match_default_qubit(measure):
    ours = _qnode(VornQubit(wires=WIRES), measure)(0.8)
    theirs = _qnode(qml.device("default.qubit", wires=WIRES), measure)(0.8)
    for mine, reference in zip(
        np.atleast_1d(ours) if not isinstance(ours, tuple) else ours,
        np.atleast_1d(theirs) if not isinstance(theirs, tuple) else theirs,
    ):
        np.testing.assert_allclose(mine, reference, atol=1e-10)


SAMPLED = {k: MEASUREMENTS[k] for k in MEASUREMENTS if k not in ("state", "density matrix of a wire")}


@pytest.mark.parametrize("measure", SAMPLED.values(), ids=SAMPLED.keys())
def test_sampled_results_estimate_the_exact_ones(measure):
    ours = _qnode(VornQubit(wires=WIRES, seed=7), measure, shots=SHOTS)(0.8)
    exact = _qnode(qml.device("default.qubit", wires=WIRES), measure)(0.8)
    for mine, reference in zip(
        ours if isinstance(ours, tuple) else [ours], exact if isinstance(exact, tuple) else [exact]
    ):
        np.testing.assert_allclose(mine, reference, atol=SAMPLING_ATOL)


def test_wire_zero_is_the_most_significant_bit():
    device = VornQubit(wires=["first", "second", "third"])

    @qml.qnode(device)
    def circuit():
        qml.PauliX("first")
        return qml.state()

    assert np.argmax(np.abs(circuit())) == 4  # |100>


def test_samples_and_counts_in_wire_order_and_shot_vectors():
    device = VornQubit(wires=["p", "q"], seed=1)

    @qml.qnode(device)
    def circuit():
        qml.PauliX("q")
        qml.Hadamard("p")
        return qml.sample(wires=["q", "p"]), qml.counts(wires=["p", "q"])

    samples, counts = qml.set_shots(circuit, 200)()
    assert samples.shape == (200, 2) and (samples[:, 0] == 1).all()
    assert set(counts) == {"01", "11"} and sum(counts.values()) == 200
    split = qml.set_shots(circuit, [(50, 2), 30])()
    assert len(split) == 3 and [len(s) for s, _ in split] == [50, 50, 30]


def test_seed_reproduces_samples():
    def draw(seed):
        @qml.qnode(VornQubit(wires=2, seed=seed))
        def circuit():
            qml.Hadamard(0)
            qml.RY(0.3, 1)
            return qml.sample()

        return qml.set_shots(circuit, 100)()

    assert (draw(5) == draw(5)).all() and (draw(5) != draw(6)).any()


def _noisy(x):
    qml.Hadamard(0)
    qml.CNOT(wires=[0, 1])
    qml.AmplitudeDamping(0.3, wires=0)
    qml.RX(x, wires=1)
    qml.DepolarizingChannel(0.2, wires=1)
    qml.PhaseDamping(0.4, wires=0)
    qml.BitFlip(0.1, wires=0)
    qml.PhaseFlip(0.25, wires=1)
    return qml.probs(wires=[0, 1]), qml.expval(qml.PauliX(0) @ qml.PauliY(1))


def test_noise_channels_match_default_mixed():
    exact = qml.QNode(_noisy, qml.device("default.mixed", wires=2))(0.6)
    analytic = qml.QNode(_noisy, VornQubit(wires=2))(0.6)
    for mine, reference in zip(analytic, exact):
        np.testing.assert_allclose(mine, reference, atol=1e-12)
    sampled = qml.set_shots(qml.QNode(_noisy, VornQubit(wires=2, seed=2)), SHOTS)(0.6)
    for mine, reference in zip(sampled, exact):
        np.testing.assert_allclose(mine, reference, atol=SAMPLING_ATOL)


def test_mid_circuit_measurements_are_deferred():
    def circuit():
        qml.Hadamard(0)
        m = qml.measure(0)
        qml.cond(m, qml.RY)(1.1, wires=1)
        qml.RX(0.4, wires=0)
        return qml.probs(wires=[0, 1]), qml.expval(m)

    ours = qml.QNode(circuit, VornQubit())()
    theirs = qml.QNode(circuit, qml.device("default.qubit"))()
    for mine, reference in zip(ours, theirs):
        np.testing.assert_allclose(mine, reference, atol=1e-12)


def test_parameter_shift_gradients():
    def circuit(weights):
        qml.RX(weights[0], wires=0)
        qml.CNOT(wires=[0, 1])
        qml.RY(weights[1], wires=1)
        qml.CRZ(weights[2], wires=[1, 0])
        return qml.expval(qml.PauliZ(0) @ qml.PauliX(1) + 0.5 * qml.PauliY(0))

    weights = pnp.array([0.4, -0.7, 1.3], requires_grad=True)
    reference = qml.grad(qml.QNode(circuit, qml.device("default.qubit"), diff_method="backprop"))(weights)
    analytic = qml.grad(qml.QNode(circuit, VornQubit(wires=2), diff_method="parameter-shift"))(weights)
    np.testing.assert_allclose(analytic, reference, atol=1e-10)
    node = qml.set_shots(qml.QNode(circuit, VornQubit(wires=2, seed=3), diff_method="parameter-shift"), SHOTS)
    np.testing.assert_allclose(qml.grad(node)(weights), reference, atol=SAMPLING_ATOL)


def test_registered_by_entry_point():
    device = qml.device("vorn.qubit", wires=3)
    assert isinstance(device, VornQubit)


def test_missing_pennylane_is_named(monkeypatch):
    monkeypatch.setitem(sys.modules, "pennylane", None)
    monkeypatch.delitem(sys.modules, "vorn.pennylane", raising=False)
    with pytest.raises(ImportError, match="vorn.pennylane needs PennyLane: pip install pennylane"):
        import vorn.pennylane  # noqa: F401


def test_precision_single_runs_the_state_in_single():
    """precision='single': the analytic state and expectation value within float32 rounding of
    double's (yet not equal to them); samples at a seed match double's; a bad value is refused with
    simulate's message when the device runs."""
    results = {}
    for precision in ("double", "single"):
        device = VornQubit(wires=WIRES, precision=precision)
        results[precision] = (
            _qnode(device, MEASUREMENTS["several at once"])(0.8),
            _qnode(device, MEASUREMENTS["state"])(0.8),
        )
    (double_values, double_state), (single_values, single_state) = results["double"], results["single"]
    assert np.abs(single_state - double_state).max() < 1e-6 and not np.array_equal(single_state, double_state)
    assert abs(single_values[0] - double_values[0]) < 1e-6 and single_values[0] != double_values[0]

    def draw(precision):
        return _qnode(VornQubit(wires=WIRES, seed=3, precision=precision), lambda: qml.sample(), shots=500)(
            0.8
        )

    assert (draw("single") == draw("double")).all()
    with pytest.raises(ValueError, match=r"^precision must be 'double' or 'single'$"):
        _qnode(VornQubit(wires=WIRES, precision="half"), MEASUREMENTS["state"])(0.8)
