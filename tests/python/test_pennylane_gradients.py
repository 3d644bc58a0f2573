"""The vorn.qubit device's own derivative (diff_method "adjoint" and "device", as a Jacobian and as
a vector-Jacobian product) against default.qubit's exact gradients, and where it steps aside."""

import numpy as np
import pytest

qml = pytest.importorskip("pennylane")
from pennylane import numpy as pnp  # noqa: E402

from vorn.pennylane import VornQubit  # noqa: E402

WIRES = ["a", 3, 0]


def _layers(w):
    """Every native parametric gate, a decomposed one (Rot), a weight used twice and a fixed angle."""
    qml.RX(w[0], wires="a")
    qml.CNOT(wires=["a", 3])
    qml.Rot(w[1], w[0], 0.3, wires=0)
    qml.CRY(w[2], wires=[0, 3])
    qml.IsingYY(w[3], wires=[3, 0])
    qml.U3(w[1], -0.4, w[2], wires="a")
    qml.CRZ(w[3], wires=["a", 0])
    qml.IsingZZ(0.5, wires=[3, "a"])
    qml.ControlledPhaseShift(w[0], wires=[0, "a"])
    qml.IsingXX(w[2], wires=["a", 3])
    qml.GlobalPhase(w[1])


CIRCUITS = {
    "one Pauli word": lambda w: (_layers(w), qml.expval(qml.PauliZ("a") @ qml.PauliX(3)))[1],
    "a Hamiltonian": lambda w: (
        _layers(w),
        qml.expval(0.5 * qml.PauliY(0) - qml.PauliZ(3) @ qml.PauliZ("a") + 0.25 * qml.PauliX(3)),
    )[1],
    "several expectation values": lambda w: (
        _layers(w),
        qml.math.stack([qml.expval(qml.PauliX("a")), qml.expval(qml.PauliY(0) @ qml.PauliY(3))]),
    )[1],
    "one weight": lambda w: (
        qml.RY(w[0] * 0.7, wires=0),
        qml.CRX(w[0], wires=[0, "a"]),
        qml.expval(qml.PauliZ("a")),
    )[2],
}
_WEIGHTS = pnp.array([0.4, -0.7, 1.3, 2.1], requires_grad=True)


@pytest.mark.parametrize("device_vjp", [False, True], ids=["jacobian", "vjp"])
@pytest.mark.parametrize("method", ["adjoint", "device"])
@pytest.mark.parametrize("circuit", CIRCUITS.values(), ids=CIRCUITS.keys())
def test_the_devices_derivative_matches_default_qubit(circuit, method, device_vjp):
    reference = qml.jacobian(qml.QNode(circuit, qml.device("default.qubit"), diff_method="backprop"))(
        _WEIGHTS
    )
    device = VornQubit(wires=WIRES)
    node = qml.QNode(circuit, device, diff_method=method, device_vjp=device_vjp)
    with qml.Tracker(device) as forward:
        node(_WEIGHTS)
    with qml.Tracker(device) as tracker:
        ours = qml.jacobian(node)(_WEIGHTS)
    np.testing.assert_allclose(ours, reference, atol=1e-10)
    # The device answers itself: no circuits beyond the forward pass's, no shifted copies.
    assert tracker.totals["executions"] == forward.totals["executions"]
    assert tracker.totals.get("derivatives", 0) + tracker.totals.get("vjps", 0) >= 1


REFUSED = {
    "a variance": lambda w: (qml.RX(w[0], wires=0), qml.var(qml.PauliZ(0)))[1],
    "a Hermitian observable": lambda w: (
        qml.RX(w[0], wires=0),
        qml.expval(qml.Hermitian(np.array([[1.0, 0.5], [0.5, -1.0]]), wires=0)),
    )[1],
    "a prepared state": lambda w: (
        qml.StatePrep(np.array([0.6, 0.8]), wires=0),
        qml.RX(w[0], wires=0),
        qml.expval(qml.PauliZ(0)),
    )[2],
    "a noise channel": lambda w: (
        qml.RX(w[0], wires=0),
        qml.BitFlip(0.1, wires=0),
        qml.expval(qml.PauliZ(0)),
    )[2],
}


@pytest.mark.parametrize("circuit", REFUSED.values(), ids=REFUSED.keys())
def test_what_the_device_does_not_differentiate_is_refused_by_name(circuit):
    node = qml.QNode(circuit, VornQubit(wires=1), diff_method="adjoint")
    with pytest.raises(qml.exceptions.QuantumFunctionError, match="vorn.qubit"):
        qml.grad(node)(pnp.array([0.3], requires_grad=True))


def test_with_shots_the_device_leaves_gradients_to_parameter_shift():
    def circuit(w):
        qml.RX(w[0], wires=0)
        return qml.expval(qml.PauliZ(0))

    w = pnp.array([0.3], requires_grad=True)
    with pytest.raises(qml.exceptions.QuantumFunctionError, match="vorn.qubit"):
        qml.grad(qml.set_shots(qml.QNode(circuit, VornQubit(wires=1), diff_method="adjoint"), 100))(w)
    sampled = qml.grad(
        qml.set_shots(qml.QNode(circuit, VornQubit(wires=1, seed=2), diff_method="best"), 20000)
    )(w)
    np.testing.assert_allclose(sampled, [-np.sin(0.3)], atol=0.03)
