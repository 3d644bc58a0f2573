"""Symbols and binding: vorn.Parameter, ParameterVector and AngleExpr as gate angles, the circuit's
parameter list, assign, the refusal of every call that needs numbers, and what carries parameters
through (copies, pickling, blocks, decompose, inverse, the diagram, the Qiskit conversions)."""

import copy
import math
import pickle

import numpy as np
import pytest

import vorn

UNBOUND = "vorn: parameter '{}' is unbound; give it a value with assign first"


def ansatz():
    """Every builder form with angles: a parameter, an expression, a vector element, a block."""
    theta, phi = vorn.Parameter("theta"), vorn.Parameter("phi")
    w = vorn.ParameterVector("w", 2)
    layer = vorn.Circuit(2, "layer")
    layer.ry(0, w[0])
    layer.crz(0, 1, 2 * w[1] - phi)
    c = vorn.Circuit(3)
    c.rx(0, theta)
    c.u(1, theta / 2, 0.25, -phi)
    c.append(layer, [1, 2], "layer")
    c.cu4(2, 0, 0.1, w[0] + w[1], 0.3, theta)
    c.rzz(0, 1, 0.5 + theta)
    return c, theta, phi, w


def test_expressions_are_affine_and_kept_as_written():
    theta, phi = vorn.Parameter("theta"), vorn.Parameter("phi")
    e = 2 * theta + 0.5 - phi / 4
    assert str(e) == "2*theta - 0.25*phi + 0.5" and repr(e) == "AngleExpr(2*theta - 0.25*phi + 0.5)"
    assert e.constant == 0.5
    assert e.terms == [(theta, 2.0), (phi, -0.25)]
    assert str(-theta) == "-theta" and str(theta / 2) == "0.5*theta"
    assert (theta + theta).terms == [(theta, 2.0)]
    assert float(vorn.AngleExpr(0.75)) == 0.75
    with pytest.raises(TypeError):
        theta * phi
    with pytest.raises(TypeError):
        float(theta + 1)
    # Two parameters made with one name are two symbols; a copy is the same one.
    assert vorn.Parameter("x") != vorn.Parameter("x")
    assert copy.copy(theta) == theta and pickle.loads(pickle.dumps(theta)) == theta
    assert hash(pickle.loads(pickle.dumps(theta))) == hash(theta)
    w = vorn.ParameterVector("w", 3)
    assert [p.name for p in w] == ["w[0]", "w[1]", "w[2]"] and w[-1] == w[2] and w[1:] == [w[1], w[2]]


def test_parameters_are_listed_in_order_of_first_appearance():
    c, theta, phi, w = ansatz()
    assert c.parameters == [theta, phi, w[0], w[1]]
    angles = c[1].angles
    assert str(angles[0]) == "0.5*theta" and angles[1] == 0.25 and str(angles[2]) == "-phi"
    assert "AngleExpr(0.5*theta)" in repr(c[1])


def test_a_name_means_one_parameter_in_a_circuit():
    c = vorn.Circuit(2)
    c.rx(0, vorn.Parameter("a"))
    with pytest.raises(ValueError, match="already has a different parameter named 'a'"):
        c.ry(1, vorn.Parameter("a"))
    assert len(c) == 1


def test_assign_by_position_by_parameter_and_by_name():
    c, theta, _phi, w = ansatz()
    values = [0.3, -1.1, 0.7, 2.5]
    by_position = c.assign(values)
    assert by_position.parameters == []
    assert c.assign(np.array(values)) == by_position
    assert c.assign({theta: 0.3, "phi": -1.1, w[0]: 0.7, "w[1]": 2.5}) == by_position
    partial = c.assign({"phi": -1.1})
    assert partial.parameters == [theta, w[0], w[1]]
    assert partial.assign([0.3, 0.7, 2.5]) == by_position
    # The bound angles are the expressions' values, evaluated as written.
    assert by_position[1].params == (0.3 * 0.5, 0.25, -1.1 * -1.0)
    assert by_position[4].params == (1.0 * 0.3 + 0.5,)
    with pytest.raises(ValueError, match="assign expects 4 values"):
        c.assign([1.0])
    with pytest.raises(ValueError, match="no parameter 'nope'"):
        c.assign({"nope": 1.0})
    with pytest.raises(ValueError, match="no parameter 'theta'"):
        c.assign({vorn.Parameter("theta"): 1.0})


# Each call that needs numbers, with a circuit whose first free parameter (theta) is named.
NEEDS_NUMBERS = [
    ("run", lambda c: vorn.run(c)),
    ("run wide", lambda c: vorn.run(c, "wide")),
    ("run_with_probes", lambda c: vorn.run_with_probes(c)),
    ("expval", lambda c: vorn.expval(c, "ZZZ")),
    ("expval hamiltonian", lambda c: vorn.expval(c, [(1.0, "ZZZ")])),
    ("sample", lambda c: vorn.sample(c)),
    ("simulate", lambda c: vorn.simulate(c)),
    ("counts", lambda c: vorn.counts(c, 10)),
    ("counts density", lambda c: vorn.counts(c, 10, method="density_matrix")),
    ("is_clifford", lambda c: vorn.is_clifford(c)),
    ("chosen_method", lambda c: vorn.chosen_method(c)),
    ("to_qasm", lambda c: vorn.to_qasm(c)),
    ("to_qasm standard", lambda c: vorn.to_qasm(c, dialect="standard")),
    ("evolve", lambda c: vorn.run(vorn.Circuit(3)).evolve(c)),
]


@pytest.mark.parametrize("call", [call for _, call in NEEDS_NUMBERS], ids=[name for name, _ in NEEDS_NUMBERS])
def test_every_call_that_needs_numbers_names_the_first_free_parameter(call):
    c, theta, _phi, _w = ansatz()
    with pytest.raises(ValueError, match="^" + UNBOUND.format("theta").replace("(", r"\(") + "$"):
        call(c)
    # Bound in part, the first parameter left is named.
    with pytest.raises(ValueError, match="parameter 'phi' is unbound"):
        call(c.assign({theta: 1.0}))


def test_parameters_survive_copies_pickling_blocks_and_decompose():
    c, _theta, phi, w = ansatz()
    values = [0.3, -1.1, 0.7, 2.5]
    reference = np.asarray(vorn.run(c.assign(values)))
    for other in (copy.copy(c), copy.deepcopy(c), pickle.loads(pickle.dumps(c)), c.copy(name="renamed")):
        assert other.parameters == c.parameters
        np.testing.assert_array_equal(np.asarray(vorn.run(other.assign(values))), reference)
    # Expanded, the blocks no longer close fusion groups: the same state up to rounding.
    flat = c.decompose()
    assert flat.parameters == c.parameters
    np.testing.assert_allclose(np.asarray(vorn.run(flat.assign(values))), reference, atol=1e-12)
    assert pickle.loads(pickle.dumps(c)) == c
    # A block's parameters are the enclosing circuit's: binding reaches into it.
    assert c[2].sub.parameters == [w[0], w[1], phi]
    assert c.assign(values)[2].sub.parameters == []


def test_inverse_negates_expressions():
    c, theta, phi, w = ansatz()
    values = dict(zip(c.parameters, [0.3, -1.1, 0.7, 2.5]))
    inverse = c.inverse()
    # Its records run backwards, so it lists the same parameters in its own order.
    assert inverse.parameters == [theta, w[0], w[1], phi]
    assert inverse.assign(values) == c.assign(values).inverse()
    undone = vorn.run(c.assign(values)).evolve(inverse.assign(values))
    assert abs(undone[0]) == pytest.approx(1.0, abs=1e-12)


def test_the_diagram_shows_expressions():
    theta = vorn.Parameter("theta")
    c = vorn.Circuit(2)
    c.rx(0, theta)
    c.cry(0, 1, 2 * theta + 0.5)
    text = c.print()
    assert "Rx(theta)" in text and "Ry(2*theta + 0.5)" in text


def test_numbers_through_every_form_make_the_plain_record():
    plain, forms = vorn.Circuit(1), vorn.Circuit(1)
    plain.rx(0, 0.5)
    plain.p(0, 0.25)
    forms.rx(0, vorn.AngleExpr(0.5))
    forms.p(0, np.float64(0.25))
    assert plain == forms and forms.parameters == []
    assert vorn.to_qasm(forms) == vorn.to_qasm(plain)


def test_qiskit_parameters_both_ways():
    qiskit = pytest.importorskip("qiskit")
    from qiskit.circuit import Parameter, ParameterVector
    from qiskit.quantum_info import Statevector

    a, v = Parameter("a"), ParameterVector("v", 2)
    qc = qiskit.QuantumCircuit(2)
    qc.rx(2 * a + 0.5, 0)
    qc.cry(v[0] - v[1] / 4, 0, 1)
    qc.u(a, v[1], 0.3, 1)
    qc.cp(-a, 1, 0)
    # By default a parameter is still refused, as it always was.
    with pytest.raises(ValueError, match="unbound parameter"):
        vorn.from_qiskit(qc)
    circuit = vorn.from_qiskit(qc, keep_parameters=True)
    assert sorted(p.name for p in circuit.parameters) == ["a", "v[0]", "v[1]"]
    values = {"a": 0.4, "v[0]": -1.2, "v[1]": 0.9}
    expected = Statevector(qc.assign_parameters({a: 0.4, v[0]: -1.2, v[1]: 0.9})).data
    got = np.asarray(vorn.run(circuit.assign(values)))
    # Qiskit orders qubits as Vorn does (qubit 0 least significant).
    np.testing.assert_allclose(got, expected, atol=1e-12)

    back = vorn.to_qiskit(circuit)
    assert sorted(p.name for p in back.parameters) == ["a", "v[0]", "v[1]"]
    by_name = {p.name: p for p in back.parameters}
    bound = back.assign_parameters({by_name[k]: x for k, x in values.items()})
    np.testing.assert_allclose(Statevector(bound).data, expected, atol=1e-12)


@pytest.mark.parametrize("angle", ["sin", "product", "phase"])
def test_qiskit_expressions_that_are_not_affine_are_named(angle):
    qiskit = pytest.importorskip("qiskit")
    from qiskit.circuit import Parameter

    a, b = Parameter("a"), Parameter("b")
    qc = qiskit.QuantumCircuit(1)
    if angle == "sin":
        qc.rz(a.sin(), 0)
        pattern = (
            r"^from_qiskit: rz has the angle sin\(a\), which is not an affine expression of its parameters$"
        )
    elif angle == "product":
        qc.rz(a * b, 0)
        pattern = r"^from_qiskit: rz has the angle a\*b, which is not an affine expression"
    else:
        qc.global_phase = a
        pattern = r"^from_qiskit: the global phase has an unbound parameter a; bind it first$"
    with pytest.raises(ValueError, match=pattern):
        vorn.from_qiskit(qc, keep_parameters=True)


def test_builders_still_refuse_what_they_refused():
    c = vorn.Circuit(1)
    with pytest.raises(TypeError):
        c.rx(0, "theta")
    with pytest.raises(TypeError):
        c.rx(0, None)
    assert math.isnan(vorn.AngleExpr(float("nan")).constant)
