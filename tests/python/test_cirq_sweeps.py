"""Sweeps of vorn.cirq.Simulator over sympy symbols, read once with Vorn parameters where the
symbols enter affinely, against cirq.Simulator; and the circuits that must still be resolved per
setting (angles not affine in the symbols, symbols inside matrix-derived gates)."""

import numpy as np
import pytest

cirq = pytest.importorskip("cirq")
import sympy  # noqa: E402

import vorn.cirq  # noqa: E402
from vorn import _cirq_sweeps  # noqa: E402

a, b, c = cirq.LineQubit.range(3)
s, t = sympy.Symbol("s"), sympy.Symbol("t")
REFERENCE = cirq.Simulator(dtype=np.complex128)
# Settings that include exponents the reading writes as fixed gates (t = 1 is X itself).
SWEEP = cirq.Zip(cirq.Linspace(t, -1.0, 1.0, 5), cirq.Linspace(s, 0.3, 2.7, 5))


def _layer():
    return [cirq.H(a), cirq.H(b), cirq.H(c)]


CIRCUITS = {
    "affine exponents, shared symbols": cirq.Circuit(
        _layer(),
        cirq.X(a) ** (2 * t + 0.3),
        cirq.YPowGate(exponent=t - s / 2, global_shift=0.2)(b),
        cirq.Z(c) ** s,
        cirq.CZ(a, b) ** (0.5 * s),
        cirq.CNOT(b, c) ** t,
        cirq.XX(a, c) ** (s - t),
        cirq.YY(b, c) ** 0.3,
        cirq.ZZ(a, b) ** t,
        cirq.ISWAP(a, c) ** s,
        cirq.rx(t * np.pi / 3)(c),
    ),
    "not affine": cirq.Circuit(_layer(), cirq.X(a) ** (t * s), cirq.ry(sympy.sin(t))(b), cirq.CNOT(a, c)),
    "a matrix-derived gate": cirq.Circuit(
        _layer(), cirq.PhasedXPowGate(phase_exponent=s, exponent=0.6)(a), cirq.CZ(a, b) ** t
    ),
}
OBSERVABLES = [cirq.Z(a) * cirq.Z(b), 0.5 * cirq.X(c) + cirq.Y(a), cirq.X(b) * cirq.Y(c) - 2.0]


@pytest.mark.parametrize("circuit", CIRCUITS.values(), ids=CIRCUITS.keys())
def test_sweeps_match_cirq(circuit):
    np.testing.assert_allclose(
        vorn.cirq.Simulator().simulate_expectation_values_sweep(circuit, OBSERVABLES, SWEEP),
        REFERENCE.simulate_expectation_values_sweep(circuit, OBSERVABLES, SWEEP),
        atol=1e-10,
    )
    measured = circuit + cirq.Circuit(
        cirq.measure(c, a, key="m"), cirq.measure(b, key="n", invert_mask=(True,))
    )
    ours = vorn.cirq.Simulator(seed=1).run_sweep(measured, SWEEP, repetitions=4000)
    for result, resolver in zip(ours, cirq.to_resolvers(SWEEP)):
        assert result.params == resolver
        for key in ("m", "n"):
            expected = REFERENCE.simulate(cirq.resolve_parameters(circuit, resolver)).final_state_vector
            qubits = [c, a] if key == "m" else [b]
            probabilities = (
                cirq.density_matrix_from_state_vector(
                    expected, indices=[sorted(circuit.all_qubits()).index(q) for q in qubits]
                )
                .diagonal()
                .real
            )
            if key == "n":
                probabilities = probabilities[::-1]
            counts = result.histogram(key=key)
            drawn = np.array([counts.get(k, 0) for k in range(probabilities.size)]) / 4000
            assert 0.5 * np.abs(drawn - probabilities).sum() < 0.05, (key, resolver)


def test_an_affine_circuit_is_read_a_fixed_number_of_times(monkeypatch):
    reads = []
    original = _cirq_sweeps.read_circuit
    monkeypatch.setattr(_cirq_sweeps, "read_circuit", lambda *args: reads.append(1) or original(*args))
    monkeypatch.setattr(vorn.cirq, "read_circuit", lambda *args: reads.append(1) or original(*args))
    circuit = CIRCUITS["affine exponents, shared symbols"]
    many = cirq.Zip(cirq.Linspace(t, -1.0, 1.0, 40), cirq.Linspace(s, 0.3, 2.7, 40))
    vorn.cirq.Simulator().simulate_expectation_values_sweep(circuit, OBSERVABLES, many)
    vorn.cirq.Simulator().run_sweep(circuit + cirq.measure(a, key="m"), many, repetitions=3)
    assert len(reads) == 2 * (1 + 2 + 1)  # per sweep: the base point, one per symbol, a check point
