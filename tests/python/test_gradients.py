"""vorn.gradient and vorn.vjp: the adjoint method and the parameter-shift rule against a
fourth-order finite difference, on a table of circuits covering every kind with angles, shared
parameters, affine expressions, controlled rotations and blocks; the estimates from shots and
under noise; the vector-Jacobian product."""

import numpy as np
import pytest

import vorn

H = [(0.7, "ZZI"), (-0.4, "XIY"), (0.3, "IXX"), (0.2, "III")]


def one_gate(kind, n_angles, n_qubits):
    def make(a, b):
        c = vorn.Circuit(3)
        c.h(0)
        c.ry(1, b)
        c.rx(2, -0.9)
        angles = [a, 2 * b - 0.3, a / 2 + b, b][:n_angles]
        getattr(c, kind)(*range(n_qubits), *angles)
        c.cx(0, 2)
        return c

    return make


def shared_and_blocks(a, b):
    layer = vorn.Circuit(3, "layer")
    layer.ry(0, a)
    layer.crx(0, 1, b - a)
    layer.rzz(1, 2, 0.5 * a)
    c = vorn.Circuit(3)
    c.h([0, 1, 2])
    c.append(layer, [0, 1, 2], "layer")
    c.cu(2, 0, a, -b, 0.25)
    c.append(layer, [2, 0, 1], "layer")
    return c


CIRCUITS = {
    **{
        kind: one_gate(kind, n_angles, n_qubits)
        for kind, n_angles, n_qubits in [
            ("rx", 1, 1),
            ("ry", 1, 1),
            ("rz", 1, 1),
            ("p", 1, 1),
            ("u", 3, 1),
            ("crx", 1, 2),
            ("cry", 1, 2),
            ("crz", 1, 2),
            ("cu", 3, 2),
            ("cp", 1, 2),
            ("rxx", 1, 2),
            ("rzz", 1, 2),
            ("cu4", 4, 2),
        ]
    },
    "shared parameters and blocks": shared_and_blocks,
}


def build(make):
    a, b = vorn.Parameter("a"), vorn.Parameter("b")
    return make(a, b)


def finite_difference(circuit, observable, values, h=5e-4):
    sim = vorn.compile(circuit)
    out = []
    for k in range(len(values)):

        def at(shift, k=k):
            moved = np.array(values, dtype=float)
            moved[k] += shift
            return sim.expval(observable, moved)

        out.append((at(-2 * h) - 8 * at(-h) + 8 * at(h) - at(2 * h)) / (12 * h))
    return np.array(out)


@pytest.mark.parametrize("name", list(CIRCUITS))
def test_adjoint_and_parameter_shift_against_finite_differences(name):
    circuit = build(CIRCUITS[name])
    values = np.array([0.83, -1.27])[: len(circuit.parameters)]
    adjoint = vorn.gradient(circuit, H, values)
    shift = vorn.gradient(circuit, H, values, method="parameter_shift")
    assert adjoint.shape == (len(circuit.parameters),)
    np.testing.assert_allclose(adjoint, shift, rtol=0, atol=1e-10)
    np.testing.assert_allclose(adjoint, finite_difference(circuit, H, values), rtol=0, atol=1e-10)


def test_gradient_takes_values_by_name_and_an_observable_in_any_form():
    circuit = build(shared_and_blocks)
    values = [0.5, 1.5]
    expected = vorn.gradient(circuit, H, values)
    np.testing.assert_array_equal(vorn.gradient(circuit, H, {"b": 1.5, "a": 0.5}), expected)
    np.testing.assert_array_equal(vorn.gradient(circuit, {p: c for c, p in H}, values), expected)
    np.testing.assert_allclose(
        vorn.gradient(circuit, "ZZI", values), finite_difference(circuit, "ZZI", values), atol=1e-10
    )


def test_vjp_is_the_cotangent_weighted_gradient():
    circuit = build(shared_and_blocks)
    values = [0.5, 1.5]
    observables = ["ZZI", H, "XIX"]
    cotangent = np.array([0.3, -1.2, 2.0])
    rows = np.array([vorn.gradient(circuit, o, values) for o in observables])
    np.testing.assert_allclose(
        vorn.vjp(circuit, observables, values, cotangent), cotangent @ rows, atol=1e-12
    )
    with pytest.raises(ValueError, match="one number per observable"):
        vorn.vjp(circuit, observables, values, [1.0])


def test_shots_give_an_estimate_with_its_standard_error():
    circuit = build(CIRCUITS["shared parameters and blocks"])
    values = [0.5, 1.5]
    exact = vorn.gradient(circuit, H, values)
    estimate, error = vorn.gradient(circuit, H, values, method="parameter_shift", shots=4000, seed=7)
    assert estimate.shape == error.shape == (2,)
    assert np.all(error > 0) and np.all(error < 0.2)
    assert np.all(np.abs(estimate - exact) < 5 * error)
    again = vorn.gradient(circuit, H, values, method="parameter_shift", shots=4000, seed=7)
    np.testing.assert_array_equal(again[0], estimate)


def test_noise_exact_and_from_shots():
    circuit = build(CIRCUITS["crx"])
    values = [0.83, -1.27]
    model = vorn.NoiseModel()
    model.add_all_qubit_error(vorn.Channel.depolarizing(0.05), ["h", "rx", "ry"])

    def noisy(v):
        sim = vorn.simulate(circuit.assign(v), method="density_matrix", noise=model)
        return sum(c * sim.expval(p) for c, p in H)

    h = 1e-3
    expected = []
    for k in range(2):

        def at(shift, k=k):
            moved = np.array(values)
            moved[k] += shift
            return noisy(moved)

        expected.append((at(-2 * h) - 8 * at(-h) + 8 * at(h) - at(2 * h)) / (12 * h))
    estimate, error = vorn.gradient(circuit, H, values, method="parameter_shift", noise=model)
    np.testing.assert_array_equal(error, [0.0, 0.0])
    np.testing.assert_allclose(estimate, expected, atol=1e-9)
    assert not np.allclose(estimate, vorn.gradient(circuit, H, values), atol=1e-3)
    sampled, sampled_error = vorn.gradient(
        circuit, H, values, method="parameter_shift", noise=model, shots=3000, seed=1
    )
    assert np.all(np.abs(sampled - estimate) < 5 * sampled_error)


def test_refusals():
    circuit = build(CIRCUITS["rx"])
    with pytest.raises(ValueError, match="method must be 'adjoint' or 'parameter_shift'"):
        vorn.gradient(circuit, "ZZZ", [0.1, 0.2], method="backprop")
    with pytest.raises(ValueError, match="need method='parameter_shift'"):
        vorn.gradient(circuit, "ZZZ", [0.1, 0.2], shots=100)
    with pytest.raises(ValueError, match="assign expects 2 values"):
        vorn.gradient(circuit, "ZZZ", [0.1])
