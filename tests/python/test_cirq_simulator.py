"""vorn.cirq.Simulator against cirq.Simulator: final states to the last phase on a table of gates,
Cirq's qubit order rules, amplitudes, samples by measurement key, sweeps over sympy symbols, and
the refusals. Skipped when Cirq is not installed."""

import sys

import numpy as np
import pytest

cirq = pytest.importorskip("cirq")
import sympy  # noqa: E402

import vorn.cirq  # noqa: E402

a, b, c = cirq.LineQubit.range(3)
REFERENCE = cirq.Simulator(dtype=np.complex128)

# Each gate after a layer of Hadamards, so that every amplitude, and so every phase, is seen.
GATES = {
    "X**0.3": cirq.X(a) ** 0.3,
    "XPow shifted": cirq.XPowGate(exponent=0.4, global_shift=0.3)(b),
    "Y**0.7": cirq.Y(c) ** 0.7,
    "Z**0.7": cirq.Z(a) ** 0.7,
    "X Y Z": cirq.Circuit(cirq.X(a), cirq.Y(b), cirq.Z(c)),
    "H S T": cirq.Circuit(cirq.H(a), cirq.S(b), cirq.T(c), cirq.S(a) ** -1, cirq.T(b) ** -1),
    "H**0.5": cirq.H(a) ** 0.5,
    "rx ry rz": cirq.Circuit(cirq.rx(0.3)(a), cirq.ry(0.5)(b), cirq.rz(-0.2)(c)),
    "CZ**0.4": cirq.CZ(a, b) ** 0.4,
    "CNOT**0.6": cirq.CNOT(b, c) ** 0.6,
    "CNOT": cirq.CNOT(c, a),
    "SWAP": cirq.SWAP(a, c),
    "ISWAP**0.3": cirq.ISWAP(a, b) ** 0.3,
    "XX YY ZZ": cirq.Circuit(cirq.XX(b, c) ** 0.2, cirq.YY(a, c) ** 0.3, cirq.ZZ(a, b) ** 0.45),
    "CCX CCZ CSWAP": cirq.Circuit(cirq.CCX(a, b, c), cirq.CCZ(c, a, b), cirq.CSWAP(b, a, c)),
    "PhasedXPow": cirq.PhasedXPowGate(phase_exponent=0.3, exponent=0.6)(a),
    "PhasedXZ": cirq.PhasedXZGate(x_exponent=0.2, z_exponent=0.7, axis_phase_exponent=0.4)(c),
    "MatrixGate": cirq.MatrixGate(cirq.unitary(cirq.H**0.3))(b),
    "controlled ry": cirq.ControlledGate(cirq.ry(0.8))(c, a),
    "global phase": cirq.GlobalPhaseGate(1j**0.3)(),
    "identity and wait": cirq.Circuit(cirq.I(a), cirq.WaitGate(cirq.Duration(nanos=5))(b)),
}


@pytest.mark.parametrize("gate", GATES.values(), ids=GATES.keys())
def test_final_state_matches_cirq_phase_included(gate):
    circuit = cirq.Circuit(cirq.H.on_each(a, b, c), gate)
    expected = REFERENCE.simulate(circuit).final_state_vector
    actual = vorn.cirq.Simulator().simulate(circuit).final_state_vector
    np.testing.assert_allclose(actual, expected, atol=1e-12)


def _all_gates():
    return cirq.Circuit(cirq.H.on_each(a, b, c), *(GATES.values()))


@pytest.mark.parametrize(
    "qubit_order",
    [cirq.QubitOrder.DEFAULT, [c, a, b], [b, c, a, cirq.LineQubit(7)]],
    ids=["default", "permuted", "with an idle qubit"],
)
def test_qubit_order_first_qubit_most_significant(qubit_order):
    circuit = _all_gates()
    expected = REFERENCE.simulate(circuit, qubit_order=qubit_order)
    actual = vorn.cirq.Simulator().simulate(circuit, qubit_order=qubit_order)
    assert actual.qubit_map == expected.qubit_map
    np.testing.assert_allclose(actual.final_state_vector, expected.final_state_vector, atol=1e-12)
    bitstrings = [0, 1, 4, 6]
    np.testing.assert_allclose(
        vorn.cirq.Simulator().compute_amplitudes(circuit, bitstrings, qubit_order=qubit_order),
        REFERENCE.compute_amplitudes(circuit, bitstrings, qubit_order=qubit_order),
        atol=1e-12,
    )


def test_named_qubits_sort_as_cirq_sorts_them():
    x, y = cirq.NamedQubit("x"), cirq.NamedQubit("y")
    circuit = cirq.Circuit(cirq.X(y))  # y sorts after x: the state is |01>
    assert np.argmax(np.abs(vorn.cirq.Simulator().simulate(circuit).final_state_vector)) == 1
    circuit = cirq.Circuit(cirq.X(x), cirq.I(y))
    assert np.argmax(np.abs(vorn.cirq.Simulator().simulate(circuit).final_state_vector)) == 2


def test_measurement_keys_masks_and_repeated_keys():
    circuit = cirq.Circuit(
        cirq.X(a),
        cirq.measure(a, b, key="ab", invert_mask=(False, True)),
        cirq.X(c),
        cirq.measure(c, key="c"),
        cirq.X(c),
        cirq.measure(c, key="c"),
    )
    result = vorn.cirq.Simulator().run(circuit, repetitions=4)
    assert (result.records["ab"][:, 0] == [[1, 1]] * 4).all()
    assert result.records["c"].shape == (4, 2, 1)
    assert (result.records["c"][:, :, 0] == [[1, 0]] * 4).all()


def test_sampled_distribution_matches_cirq():
    circuit = cirq.Circuit(
        cirq.H(a),
        cirq.CNOT(a, b),
        cirq.ry(0.9)(c),
        cirq.CZ(b, c) ** 0.5,
        cirq.H(c),
        cirq.measure(a, b, c, key="m"),
    )
    shots = 4000
    ours = vorn.cirq.Simulator(seed=1).run(circuit, repetitions=shots).histogram(key="m")
    theirs = REFERENCE.run(circuit, repetitions=shots).histogram(key="m")
    tv = 0.5 * sum(abs(ours[k] - theirs[k]) for k in set(ours) | set(theirs)) / shots
    assert tv < 0.06


def test_mid_circuit_measurement_and_reset_in_a_final_state():
    circuit = cirq.Circuit(cirq.H(a), cirq.measure(a, key="m"), cirq.CNOT(a, b), cirq.reset(a), cirq.H(c))
    result = vorn.cirq.Simulator(seed=3).simulate(circuit)
    m = int(result.measurements["m"][0])
    expected = np.zeros(8, dtype=complex)
    expected[(m << 1) | 0] = expected[(m << 1) | 1] = 2**-0.5
    np.testing.assert_allclose(result.final_state_vector, expected, atol=1e-12)


def test_sweeps_resolve_each_setting():
    t = sympy.Symbol("t")
    sweep = cirq.Linspace(t, 0.0, 1.0, 3)
    sampled = cirq.Circuit(cirq.X(a) ** t, cirq.measure(a, key="m"))
    histograms = [
        r.histogram(key="m") for r in vorn.cirq.Simulator().run_sweep(sampled, sweep, repetitions=50)
    ]
    assert histograms[0] == {0: 50} and histograms[2] == {1: 50}
    assert [r.params[t] for r in vorn.cirq.Simulator().run_sweep(sampled, sweep, repetitions=1)] == [
        0.0,
        0.5,
        1.0,
    ]

    circuit = cirq.Circuit(cirq.rx(t * np.pi)(a), cirq.CNOT(a, b), cirq.ry(0.4)(c), cirq.YY(b, c) ** t)
    observables = [cirq.Z(a) * cirq.Z(b), 0.5 * cirq.X(c) + cirq.Y(a), cirq.X(b) * cirq.Y(c) - 2.0]
    np.testing.assert_allclose(
        vorn.cirq.Simulator().simulate_expectation_values_sweep(circuit, observables, sweep),
        REFERENCE.simulate_expectation_values_sweep(circuit, observables, sweep),
        atol=1e-10,
    )


def test_expectation_values_refuse_terminal_measurements_unless_permitted():
    circuit = cirq.Circuit(cirq.H(a), cirq.measure(a, key="m"))
    with pytest.raises(ValueError, match="terminal measurements"):
        vorn.cirq.Simulator().simulate_expectation_values(circuit, cirq.X(a))
    value = vorn.cirq.Simulator().simulate_expectation_values(
        circuit, cirq.X(a), permit_terminal_measurements=True
    )
    assert value == pytest.approx([1.0])


@pytest.mark.parametrize(
    "operation, message",
    [
        (cirq.FSimGate(0.3, 0.2)(a, b), "FSimGate"),
        (cirq.X(a).with_classical_controls("m"), "classically controlled"),
        (cirq.X(a) ** sympy.Symbol("s"), "unresolved parameter"),
    ],
)
def test_unsupported_operations_are_named(operation, message):
    circuit = cirq.Circuit(cirq.measure(b, key="m"), operation)
    with pytest.raises(ValueError, match=message):
        vorn.cirq.Simulator().run(circuit)


def test_missing_cirq_is_named(monkeypatch):
    monkeypatch.setitem(sys.modules, "cirq", None)
    monkeypatch.delitem(sys.modules, "vorn.cirq", raising=False)
    with pytest.raises(ImportError, match="vorn.cirq needs Cirq: pip install cirq-core"):
        import vorn.cirq  # noqa: F401, F811


def test_precision_single_gives_complex64_states_and_sweeps():
    """precision='single' reaches the final state (complex64, as Cirq's own default dtype), the
    native sweep of expectation values and the shots; a bad value is refused with simulate's
    message."""
    t = sympy.Symbol("t")
    circuit = cirq.Circuit(cirq.H(a), cirq.rx(t)(b), cirq.CNOT(a, c), cirq.ry(0.3)(c), cirq.CZ(b, c))
    observable = [cirq.Z(b) * cirq.Z(c), cirq.X(a) * cirq.Y(c)]
    sweep = cirq.Points(t, [0.1, 0.5, 1.3])
    single, double = vorn.cirq.Simulator(precision="single"), vorn.cirq.Simulator()
    single_state = single.simulate(circuit, {t: 0.5}).final_state_vector
    double_state = double.simulate(circuit, {t: 0.5}).final_state_vector
    assert single_state.dtype == np.complex64 and double_state.dtype == np.complex128
    assert np.abs(single_state - double_state).max() < 1e-6
    single_values = np.array(single.simulate_expectation_values_sweep(circuit, observable, sweep))
    double_values = np.array(double.simulate_expectation_values_sweep(circuit, observable, sweep))
    assert np.abs(single_values - double_values).max() < 1e-6 and not np.array_equal(
        single_values, double_values
    )
    measured = circuit + cirq.measure(a, b, c, key="m")
    shots = [
        vorn.cirq.Simulator(seed=4, precision=p).run(measured, {t: 0.5}, repetitions=300).measurements["m"]
        for p in ("single", "double")
    ]
    assert (shots[0] == shots[1]).all()
    with pytest.raises(ValueError, match=r"^precision must be 'double' or 'single'$"):
        vorn.cirq.Simulator(precision="half").simulate(circuit, {t: 0.5})
