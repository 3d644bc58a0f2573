"""The primitives' parameter arrays: one conversion per PUB, Qiskit's parameter names matched to
Vorn's whatever order each side keeps them in, and circuits that cannot stay symbolic still right."""

import math

import numpy as np
import pytest

pytest.importorskip("qiskit")
from qiskit import QuantumCircuit  # noqa: E402
from qiskit.circuit import Parameter, ParameterVector  # noqa: E402
from qiskit.primitives import StatevectorEstimator, StatevectorSampler  # noqa: E402
from qiskit.quantum_info import SparsePauliOp  # noqa: E402

from vorn import _qiskit_sweeps  # noqa: E402
from vorn.qiskit import VornEstimatorV2, VornSamplerV2  # noqa: E402


def _out_of_order():
    """Parameters first used in an order unlike Qiskit's sorted one (b before a, w[10] before
    w[2]), shared and inside affine expressions."""
    a, b, w = Parameter("a"), Parameter("b"), ParameterVector("w", 11)
    qc = QuantumCircuit(3)
    qc.rx(b, 0)
    qc.ry(2 * a + 0.5, 1)
    qc.cx(0, 1)
    qc.crz(w[10] - a / 4, 1, 2)
    qc.rzz(w[2], 0, 2)
    qc.u(w[0], -b, 0.25, 2)
    qc.h(0)
    return qc


def _not_affine():
    t = Parameter("t")
    qc = QuantumCircuit(2)
    qc.ry(t.sin(), 0)
    qc.rx(t * t, 1)
    qc.cx(0, 1)
    return qc


CIRCUITS = {"out of order": _out_of_order, "not affine": _not_affine}
_H = {
    3: SparsePauliOp.from_list([("ZZI", 1.0), ("XIX", -0.5), ("IYZ", 0.25)]),
    2: SparsePauliOp(["ZZ", "XY"]),
}


def _values(qc, shape):
    return np.random.default_rng(5).uniform(-math.pi, math.pi, size=shape + (qc.num_parameters,))


@pytest.mark.parametrize("make", CIRCUITS.values(), ids=CIRCUITS.keys())
def test_estimator_sweep_matches_the_reference(make):
    qc = make()
    pub = (qc, [[_H[qc.num_qubits]], [SparsePauliOp("Z" * qc.num_qubits)]], _values(qc, (4,)))
    ours = VornEstimatorV2().run([pub]).result()[0].data.evs
    theirs = StatevectorEstimator().run([pub]).result()[0].data.evs
    assert ours.shape == theirs.shape == (2, 4)
    np.testing.assert_allclose(ours, theirs, atol=1e-10)


def test_estimator_precision_and_sampler_sweep_match_the_reference():
    qc = _out_of_order()
    values = _values(qc, (2, 2))
    exact = StatevectorEstimator().run([(qc, _H[3], values)]).result()[0].data.evs
    sampled = VornEstimatorV2(seed=3).run([(qc, _H[3], values)], precision=0.02).result()[0].data
    assert (np.abs(sampled.evs - exact) < 5 * sampled.stds).all()

    measured = qc.copy()
    measured.measure_all()
    ours = VornSamplerV2(seed=1).run([(measured, values)], shots=4000).result()[0].data.meas
    theirs = StatevectorSampler(seed=1).run([(measured, values)], shots=4000).result()[0].data.meas
    for index in np.ndindex(*values.shape[:-1]):
        a, b = ours.get_counts(index), theirs.get_counts(index)
        tv = 0.5 * sum(abs(a.get(k, 0) - b.get(k, 0)) for k in set(a) | set(b)) / 4000
        assert tv < 0.06, index


def test_a_parameter_array_is_converted_once(monkeypatch):
    calls = []
    convert = _qiskit_sweeps.from_qiskit
    monkeypatch.setattr(_qiskit_sweeps, "from_qiskit", lambda *a, **k: calls.append(1) or convert(*a, **k))
    qc = _out_of_order()
    VornEstimatorV2().run([(qc, _H[3], _values(qc, (50,)))]).result()
    VornEstimatorV2(seed=1).run([(qc, _H[3], _values(qc, (5,)))], precision=0.1).result()
    measured = qc.copy()
    measured.measure_all()
    VornSamplerV2(seed=1).run([(measured, _values(qc, (5,)))], shots=10).result()
    assert len(calls) == 3
