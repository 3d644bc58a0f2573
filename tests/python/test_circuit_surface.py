"""The Circuit surface that fits Qiskit habits: p, list broadcasting, num_qubits, copy, depth,
count_ops, equality by value, compose and inverse."""

import copy
import math
import pickle
import random
import re

import numpy as np
import pytest
import vorn

_SIGNATURE = re.compile(r"^(\w+)\(self: [\w.]+(.*)\) -> None$")


def _gate_builders():
    """name -> (qubits, angles) of every builder whose arguments are qubits then angles."""
    builders = {}
    for name in dir(vorn.Circuit):
        doc = getattr(getattr(vorn.Circuit, name), "__doc__", None) or ""
        match = _SIGNATURE.match(doc.splitlines()[0] if doc else "")
        if name.startswith("_") or not match or name in {"measure", "reset"}:
            continue
        kinds = [
            "angle" if "float" in p.lower() else "qubit" if "int" in p.lower() else "other"
            for p in filter(None, (p.strip() for p in match.group(2).split(",")))
        ]
        if kinds and "other" not in kinds and kinds[0] == "qubit":
            builders[name] = (kinds.count("qubit"), kinds.count("angle"))
    return builders


BUILDERS = _gate_builders()


def random_state(n, seed):
    rng = np.random.default_rng(seed)
    psi = rng.normal(size=2**n) + 1j * rng.normal(size=2**n)
    return vorn.State.from_numpy(psi / np.linalg.norm(psi))


def gate(name, qubits, angles, n):
    c = vorn.Circuit(n)
    getattr(c, name)(*qubits, *angles)
    return c


# ---------------------------------------------------------------------------------------------
# inverse


def test_the_builders_cover_the_catalog():
    assert set(BUILDERS) >= {"h", "sdg", "tdg", "u", "cu", "cp", "ccx", "cswap", "id", "sx", "sxdg", "rxx"}
    assert set(BUILDERS) >= {"rzz", "csx", "cu4", "rccx", "rc3x", "c3x", "c3sqrtx", "c4x", "p"}


@pytest.mark.parametrize("name", sorted(BUILDERS))
def test_a_gate_then_its_inverse_is_the_identity(name):
    n_qubits, n_angles = BUILDERS[name]
    n = n_qubits + 1
    rng = random.Random(name)
    qubits = rng.sample(range(n), n_qubits)
    angles = [rng.uniform(-2 * math.pi, 2 * math.pi) for _ in range(n_angles)]
    c = gate(name, qubits, angles, n)
    start = random_state(n, 7)
    there = start.evolve(c)
    back = there.evolve(c.inverse())
    assert np.allclose(np.asarray(back), np.asarray(start), atol=1e-12), name
    # The inverse undoes the gate from the other side as well.
    assert np.allclose(np.asarray(start.evolve(c.inverse()).evolve(c)), np.asarray(start), atol=1e-12)


def mixed_circuit(cube=True):
    sub = vorn.Circuit(2, "sub")
    sub.rx(0, 0.3)
    sub.cu4(0, 1, 0.1, 0.2, 0.3, 0.4)
    inner = vorn.Circuit(1)
    inner.t(0)
    sub.append(inner, [1], "inner")
    c = vorn.Circuit(3, "mixed")
    c.h(0)
    c.u(1, 1.0, 2.0, 3.0)
    c.append(sub, [2, 0], "blk")
    c.barrier("b")
    c.probe("here")
    if cube:
        c.csx(1, 2)
    c.cp(0, 2, -0.0)
    return c


def test_inverse_records():
    inv = mixed_circuit().inverse()
    assert inv.name == "mixed_dg" and inv.n_qubits == 3
    assert [(r.kind, r.qubits, r.params, r.label) for r in inv] == [
        ("cp", (0, 2), (0.0,), ""),
        ("csx", (1, 2), (), ""),
        ("csx", (1, 2), (), ""),
        ("csx", (1, 2), (), ""),
        ("probe", (0, 1, 2), (), "here"),
        ("barrier", (0, 1, 2), (), "b"),
        ("block", (2, 0), (), "blk_dg"),
        ("u", (1,), (-1.0, -3.0, -2.0), ""),
        ("h", (0,), (), ""),
    ]
    assert math.copysign(1.0, inv[0].params[0]) == 1.0  # -(-0.0)
    block = inv[6].sub
    assert [(r.kind, r.label) for r in block] == [("block", "inner_dg"), ("cu4", ""), ("rx", "")]
    assert block[1].params == (-0.1, -0.3, -0.2, -0.4) and block[0].sub[0].kind == "tdg"


def test_inverse_twice_gives_the_circuit_back_and_undoes_it():
    # csx, c3sqrtx and rc3x come back as nine of themselves: the same matrix, other records.
    c = mixed_circuit(cube=False)
    assert c.inverse().inverse() == c and c.inverse().inverse().name == "mixed"
    c = mixed_circuit()
    start = random_state(3, 1)
    assert np.allclose(np.asarray(start.evolve(c).evolve(c.inverse())), np.asarray(start), atol=1e-12)


def _measured():
    c = vorn.Circuit(1)
    c.measure(0, 0)
    return c


def _flip():
    c = vorn.Circuit(1)
    c.x(0)
    return c


NO_INVERSE = [
    (lambda c: c.measure(1, 0), 1, "measure"),
    (lambda c: c.reset(1), 1, "reset"),
    (lambda c: c.conditioned([0], 1, _flip(), [1]), 1, "conditioned"),
    (lambda c: c.noise(vorn.Channel.bit_flip(0.1), 1), 1, "noise"),
    (lambda c: c.readout_error(vorn.ReadoutError(0.1, 0.1), 0, 0), 1, "readout_error"),
    (lambda c: c.append(_measured(), [1]), 1, "measure"),
]


@pytest.mark.parametrize("add, position, kind", NO_INVERSE)
def test_records_without_an_inverse_are_refused(add, position, kind):
    c = vorn.Circuit(2)
    c.h(0)
    add(c)
    c.x(0)
    with pytest.raises(ValueError) as raised:
        c.inverse()
    assert str(raised.value) == (
        f"vorn: inverse: record {position} ('{kind}') cannot be undone; only gates, barriers, probes and "
        "blocks of them have an inverse"
    )


# ---------------------------------------------------------------------------------------------
# p, list broadcasting, keywords


def test_p_is_the_phase_gate_recorded_as_u():
    c = vorn.Circuit(1)
    c.p(0, 0.25)
    c.p(qubit=0, lam=0.5)
    assert [(r.kind, r.params) for r in c] == [("u", (0.0, 0.0, 0.25)), ("u", (0.0, 0.0, 0.5))]
    h = vorn.Circuit(1)
    h.h(0)
    h.p(0, math.pi / 3)
    assert np.allclose(np.asarray(vorn.run(h)), [2**-0.5, 2**-0.5 * np.exp(1j * math.pi / 3)])


@pytest.mark.parametrize(
    "call, records",
    [
        (lambda c: c.h([0, 1, 2]), [("h", (0,), ())] + [("h", (1,), ()), ("h", (2,), ())]),
        (lambda c: c.x(range(3)), [("x", (q,), ()) for q in range(3)]),
        (lambda c: c.rz(np.array([2, 0]), 0.5), [("rz", (2,), (0.5,)), ("rz", (0,), (0.5,))]),
        (lambda c: c.u(qubit=(q for q in [1]), theta=1, phi=2, lam=3), [("u", (1,), (1.0, 2.0, 3.0))]),
        (lambda c: c.sx([1, 1]), [("sx", (1,), ()), ("sx", (1,), ())]),
        (lambda c: c.p((0, 2), 0.1), [("u", (0,), (0.0, 0.0, 0.1)), ("u", (2,), (0.0, 0.0, 0.1))]),
        (lambda c: c.reset([2, 0]), [("reset", (2,), ()), ("reset", (0,), ())]),
        (lambda c: c.h([]), []),
        (lambda c: c.rx(theta=0.5, qubit=1), [("rx", (1,), (0.5,))]),
        (lambda c: c.rx(1, 0), [("rx", (1,), (0.0,))]),  # an int angle is still taken, in Vorn's order
    ],
)
def test_one_qubit_builders_take_an_iterable_of_qubits(call, records):
    c = vorn.Circuit(3)
    call(c)
    assert [(r.kind, r.qubits, r.params) for r in c] == records


def test_a_bad_entry_in_a_qubit_list_adds_nothing():
    c = vorn.Circuit(2)
    for bad in ([0, 2], [0, -1], [0, 0.5]):
        with pytest.raises((IndexError, TypeError)):
            c.h(bad)
    assert len(c) == 0


# ---------------------------------------------------------------------------------------------
# num_qubits, copy, depth, count_ops, ==


def test_num_qubits_and_copy():
    c = mixed_circuit()
    c.measure(1, 4)
    c.measurements_collapse = True
    assert (c.num_qubits, c.num_clbits) == (3, 5)
    for twin in (c.copy(), c.copy(name="other")):
        assert twin == c and twin is not c
        assert twin.measurements_collapse and twin.n_clbits == 5
    assert c.copy().name == "mixed" and c.copy(name="other").name == "other"
    twin = c.copy()
    twin.x(0)
    assert twin != c and len(c) == 8


def _depth(build, n=3):
    c = vorn.Circuit(n)
    build(c)
    return c.depth()


@pytest.mark.parametrize(
    "build, expected",
    [
        (lambda c: None, 0),
        (lambda c: (c.h(0), c.h(1), c.h(2)), 1),
        (lambda c: (c.h(0), c.cx(0, 1), c.cx(1, 2), c.x(0)), 3),
        (lambda c: (c.h(0), c.barrier(), c.probe(), c.h(1)), 1),  # barriers and probes count none
        (lambda c: (c.measure(0, 0), c.measure(1, 0)), 2),  # a shared classical bit chains them
        (lambda c: (c.measure(0, 1), c.conditioned([1], 1, _flip(), [2])), 2),
        (lambda c: (c.x(0), c.append(mixed_circuit(), [0, 1, 2]), c.h(2)), 3),  # a block counts one
        (lambda c: (c.append(_measured(), [0]), c.measure(2, 0)), 2),  # writes inside a block chain
        (lambda c: (c.measure(0, 0), c.readout_error(vorn.ReadoutError(0.1, 0.1), 0, 0)), 2),
    ],
)
def test_depth(build, expected):
    assert _depth(build) == expected


def test_count_ops_most_frequent_first():
    c = vorn.Circuit(3)
    c.h(0)
    c.cx(0, 1)
    c.cx(1, 2)
    c.append(mixed_circuit(), [0, 1, 2])
    c.measure_all()
    c.p(0, 0.1)
    assert list(c.count_ops().items()) == [("measure", 3), ("cx", 2), ("h", 1), ("block", 1), ("u", 1)]
    assert vorn.Circuit(1).count_ops() == {}


def _variants():
    """Circuits that each differ from mixed_circuit() in one respect."""

    def edit(change):
        c = mixed_circuit()
        change(c)
        return c

    other_angle = vorn.Circuit(3, "mixed")
    other_angle.h(0)
    other_angle.u(1, 1.0, 2.0, math.nextafter(3.0, 4.0))
    return {
        "one more record": edit(lambda c: c.h(0)),
        "a classical bit": edit(lambda c: c.measure(0, 0)),
        "measurement meaning": edit(lambda c: setattr(c, "measurements_collapse", True)),
        "width": vorn.Circuit(4, "mixed"),
    }, other_angle


def test_equality_by_value():
    c = mixed_circuit()
    assert c == mixed_circuit() and c == copy.deepcopy(c) and c == pickle.loads(pickle.dumps(c))
    assert c == c.copy(name="renamed")  # names are not compared
    variants, other_angle = _variants()
    for what, variant in variants.items():
        assert c != variant, what
    prefix = vorn.Circuit(3, "mixed")
    prefix.h(0)
    prefix.u(1, 1.0, 2.0, 3.0)
    assert prefix != other_angle  # angles compare to the last bit
    zero, negative_zero = vorn.Circuit(1), vorn.Circuit(1)
    zero.rz(0, 0.0)
    negative_zero.rz(0, -0.0)
    assert zero != negative_zero
    assert (c == "circuit") is False and c != 3
    with pytest.raises(TypeError, match="unhashable"):
        hash(c)


def test_blocks_compare_by_value_and_label():
    def holder(label, angle):
        sub = vorn.Circuit(1)
        sub.rx(0, angle)
        c = vorn.Circuit(2)
        c.append(sub, [1], label)
        return c

    assert holder("g", 0.5) == holder("g", 0.5)
    assert holder("g", 0.5) != holder("f", 0.5)
    assert holder("g", 0.5) != holder("g", 0.25)


# ---------------------------------------------------------------------------------------------
# compose


def test_compose_maps_qubits_and_classical_bits():
    base = vorn.Circuit(3, "base")
    base.h(0)
    other = vorn.Circuit(2, "other")
    other.cx(0, 1)
    other.measure(1, 0)
    other.measure(0, 1)
    sub = vorn.Circuit(1)
    sub.measure(0, 1)
    other.append(sub, [0])
    other.conditioned([0], 1, _flip(), [1])
    result = base.compose(other, qubits=range(2, 0, -1), clbits=[3, 5])
    assert result.name == "base" and result.n_clbits == 6 and len(base) == 1
    rows = [(r.kind, r.qubits, r.clbit) for r in result]
    assert rows[:4] == [("h", (0,), 0), ("cx", (2, 1), 0), ("measure", (1,), 3), ("measure", (2,), 5)]
    assert result[4].sub[0].clbit == 5  # a measurement inside a block writes the mapped bit
    assert result[5].kind == "conditioned" and result[5].params == (1.0, 3.0)
    front = base.compose(other, [1, 2], front=True)
    assert [r.kind for r in front][0] == "cx" and [r.kind for r in front][-1] == "h"
    assert base.compose(other) == base.compose(other, [0, 1], [0, 1])


def test_compose_in_place_and_measurement_meaning():
    base = vorn.Circuit(2)
    base.h(0)
    other = vorn.Circuit(2)
    other.cx(0, 1)
    other.measurements_collapse = True
    assert base.compose(other, inplace=True) is None
    assert [r.kind for r in base] == ["h", "cx"] and base.measurements_collapse
    base.compose(base, inplace=True)
    assert [r.kind for r in base] == ["h", "cx", "h", "cx"]


def test_a_circuit_composed_with_its_inverse_is_the_identity():
    c = mixed_circuit()
    start = random_state(3, 3)
    assert np.allclose(np.asarray(start.evolve(c.compose(c.inverse()))), np.asarray(start), atol=1e-12)


COMPOSE_ERRORS = [
    (lambda b, o: b.compose(vorn.Circuit(3)), ValueError, "vorn: compose places a circuit of 3 qubits on 2 qubits"),
    (lambda b, o: b.compose(o, [0]), ValueError, "vorn: compose places a circuit of 2 qubits on 1 qubits"),
    (lambda b, o: b.compose(o, [0, 0]), ValueError, "vorn: compose maps two qubits onto qubit 0"),
    (lambda b, o: b.compose(o, [0, 2]), IndexError, "vorn: qubit index 2 is out of range for a 2-qubit circuit"),
    (lambda b, o: b.compose(o, [0, -1]), IndexError, "vorn: qubit index -1 is negative; qubits are numbered "
     "from 0 and a negative index does not count from the end"),
    (lambda b, o: b.compose(o, clbits=[]), ValueError, "vorn: compose places a circuit of 1 classical bits on "
     "0 classical bits"),
    (lambda b, o: b.compose(o, clbits=[2**30]), ValueError, "vorn: classical bit index 1073741824 would widen "
     "the classical register past 16777216 bits"),
    (lambda b, o: b.compose(o, 1), TypeError, "vorn: expected a qubit index or an iterable of qubit indices, "
     "not int"),
    (lambda b, o: b.compose("other"), TypeError, "vorn: expected a vorn.Circuit, got str"),
]  # fmt: skip


@pytest.mark.parametrize("call, error, message", COMPOSE_ERRORS)
def test_compose_errors(call, error, message):
    base = vorn.Circuit(2)
    base.h(0)
    other = vorn.Circuit(2)
    other.cx(0, 1)
    other.measure(0, 0)
    with pytest.raises(error) as raised:
        call(base, other)
    assert str(raised.value) == message
    assert len(base) == 1
