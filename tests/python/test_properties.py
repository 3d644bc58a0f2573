"""Property-based tests over the Python surface, with Hypothesis.

Random circuits are drawn from every gate builder of `vorn.Circuit` (found by reading the class, so
a new builder is drawn as soon as it exists), with blocks nested a few levels, barriers, probes and
measurements. Checked: runs against a dense NumPy reference written here from the textbook
matrices; the OpenQASM round trip; pickling and copying; printing; and that every failure is a
documented exception type with a message.

The default profile keeps the example counts small enough for the test command. For a long run:

    bash scripts/properties_long.sh [minutes]

which selects the "long" profile (VORN_HYPOTHESIS_PROFILE=long) and loops over these tests.
"""

import cmath
import copy
import math
import os
import pickle
import re

import numpy as np
from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

import vorn

settings.register_profile(
    "default",
    max_examples=150,
    deadline=None,
    suppress_health_check=[HealthCheck.too_slow, HealthCheck.data_too_large],
)
settings.register_profile(
    "long",
    max_examples=2_000,
    deadline=None,
    suppress_health_check=list(HealthCheck),
)
settings.load_profile(os.environ.get("VORN_HYPOTHESIS_PROFILE", "default"))

# ---------------------------------------------------------------------------------------------
# Reference matrices, written as textbooks write them: the first listed qubit is the most
# significant bit of the row and column numbers (so a controlled gate is diag(I, U) with its
# control first).

_R = 1 / math.sqrt(2)
_I2 = np.eye(2, dtype=complex)
_H = np.array([[_R, _R], [_R, -_R]], dtype=complex)
_X = np.array([[0, 1], [1, 0]], dtype=complex)
_Y = np.array([[0, -1j], [1j, 0]], dtype=complex)
_Z = np.array([[1, 0], [0, -1]], dtype=complex)
_SX = 0.5 * np.array([[1 + 1j, 1 - 1j], [1 - 1j, 1 + 1j]])
_SWAP = np.array([[1, 0, 0, 0], [0, 0, 1, 0], [0, 1, 0, 0], [0, 0, 0, 1]], dtype=complex)


def _phase(lam):
    return np.diag([1, cmath.exp(1j * lam)])


def _rx(theta):
    return math.cos(theta / 2) * _I2 - 1j * math.sin(theta / 2) * _X


def _ry(theta):
    return math.cos(theta / 2) * _I2 - 1j * math.sin(theta / 2) * _Y


def _rz(theta):
    return np.diag([cmath.exp(-0.5j * theta), cmath.exp(0.5j * theta)])


def _u(theta, phi, lam):
    c, s = math.cos(theta / 2), math.sin(theta / 2)
    return np.array(
        [[c, -cmath.exp(1j * lam) * s], [cmath.exp(1j * phi) * s, cmath.exp(1j * (phi + lam)) * c]]
    )


def _two(p, q, theta):
    """exp(-i theta/2 P(x)Q)."""
    return math.cos(theta / 2) * np.eye(4) - 1j * math.sin(theta / 2) * np.kron(p, q)


def _controlled(u, controls=1):
    m = np.eye(2**controls * len(u), dtype=complex)
    m[-len(u) :, -len(u) :] = u
    return m


def _sequence(k, steps):
    """The product of textbook gates on k qubits, each step (matrix, positions), first step first."""
    total = np.eye(2**k, dtype=complex)
    for matrix, positions in steps:
        total = _embed(matrix, positions, k) @ total
    return total


def _embed(matrix, positions, k):
    out = np.zeros((2**k, 2**k), dtype=complex)
    for column in range(2**k):
        psi = np.zeros(2**k, dtype=complex)
        psi[column] = 1
        out[:, column] = _apply(psi.reshape((2,) * k), matrix, positions).reshape(-1)
    return out


def _apply(tensor, matrix, axes):
    """Apply a textbook matrix to the listed tensor axes (first listed = most significant)."""
    k = len(axes)
    gate = matrix.reshape((2,) * (2 * k))
    out = np.tensordot(gate, tensor, axes=(list(range(k, 2 * k)), list(axes)))
    return np.moveaxis(out, list(range(k)), list(axes))


def _rccx():
    # The relative-phase Toffoli as the standard gate library defines it, gate by gate.
    t, tdg, u2 = _phase(math.pi / 4), _phase(-math.pi / 4), _u(math.pi / 2, 0, math.pi)
    cx = _controlled(_X)
    a, b, c = 0, 1, 2
    return _sequence(
        3,
        [
            (u2, [c]),
            (t, [c]),
            (cx, [b, c]),
            (tdg, [c]),
            (cx, [a, c]),
            (t, [c]),
            (cx, [b, c]),
            (tdg, [c]),
            (u2, [c]),
        ],
    )


def _rc3x():
    t, tdg, u2 = _phase(math.pi / 4), _phase(-math.pi / 4), _u(math.pi / 2, 0, math.pi)
    cx = _controlled(_X)
    a, b, c, d = 0, 1, 2, 3
    return _sequence(
        4,
        [
            (u2, [d]), (t, [d]), (cx, [c, d]), (tdg, [d]), (u2, [d]),
            (cx, [a, d]), (t, [d]), (cx, [b, d]), (tdg, [d]), (cx, [a, d]), (t, [d]), (cx, [b, d]), (tdg, [d]),
            (u2, [d]), (t, [d]), (cx, [c, d]), (tdg, [d]), (u2, [d]),
        ],
    )  # fmt: skip


# builder name -> matrix of its angles. Gates a builder may offer beyond the first ones are listed
# too, so that each is checked from the moment it exists.
MATRICES = {
    "h": lambda: _H,
    "x": lambda: _X,
    "y": lambda: _Y,
    "z": lambda: _Z,
    "s": lambda: _phase(math.pi / 2),
    "sdg": lambda: _phase(-math.pi / 2),
    "t": lambda: _phase(math.pi / 4),
    "tdg": lambda: _phase(-math.pi / 4),
    "rx": _rx,
    "ry": _ry,
    "rz": _rz,
    "u": _u,
    "ch": lambda: _controlled(_H),
    "cx": lambda: _controlled(_X),
    "cy": lambda: _controlled(_Y),
    "cz": lambda: _controlled(_Z),
    "crx": lambda theta: _controlled(_rx(theta)),
    "cry": lambda theta: _controlled(_ry(theta)),
    "crz": lambda theta: _controlled(_rz(theta)),
    "cu": lambda theta, phi, lam: _controlled(_u(theta, phi, lam)),
    "cp": lambda lam: _controlled(_phase(lam)),
    "swap": lambda: _SWAP,
    "ccx": lambda: _controlled(_X, 2),
    "cswap": lambda: _controlled(_SWAP),
    "id": lambda: _I2,
    "p": _phase,
    "sx": lambda: _SX,
    "sxdg": lambda: _SX.conj().T,
    "rxx": lambda theta: _two(_X, _X, theta),
    "ryy": lambda theta: _two(_Y, _Y, theta),
    "rzz": lambda theta: _two(_Z, _Z, theta),
    "csx": lambda: _controlled(_SX),
    "cu4": lambda theta, phi, lam, gamma: _controlled(cmath.exp(1j * gamma) * _u(theta, phi, lam)),
    "rccx": _rccx,
    "rc3x": _rc3x,
    "c3x": lambda: _controlled(_X, 3),
    "c3sqrtx": lambda: _controlled(_SX, 3),
    "c4x": lambda: _controlled(_X, 4),
}

# Builders whose arguments are all qubits and angles but that are not unitary gates.
NOT_GATES = {"measure", "reset"}

# ---------------------------------------------------------------------------------------------
# The builders, read from the class: a method whose every argument is a qubit (an int) or an angle
# (a float) is a gate.

_SIGNATURE = re.compile(r"^(\w+)\(self: [\w.]+(.*)\) -> None$")


def _gate_builders():
    gates = {}
    for name in dir(vorn.Circuit):
        if name.startswith("_"):
            continue
        doc = getattr(getattr(vorn.Circuit, name), "__doc__", None) or ""
        match = _SIGNATURE.match(doc.splitlines()[0] if doc else "")
        if not match or name in NOT_GATES:
            continue
        kinds = []
        for parameter in filter(None, (p.strip() for p in match.group(2).split(","))):
            annotation = parameter.partition(":")[2].partition("=")[0].strip()
            if "float" in annotation.lower():
                kinds.append("angle")
            elif "int" in annotation.lower():
                kinds.append("qubit")
            else:
                break
        else:
            if kinds and kinds[0] == "qubit":
                gates[name] = (kinds.count("qubit"), kinds.count("angle"))
    return gates


GATES = _gate_builders()


def test_every_gate_builder_is_drawn_and_has_a_reference_matrix():
    assert {"h", "cx", "u", "cswap", "cp"} <= set(GATES)  # the discovery itself works
    missing = sorted(set(GATES) - set(MATRICES))
    assert not missing, f"add the textbook matrix of {missing} to MATRICES in {__file__}"
    for name, (n_qubits, n_angles) in GATES.items():
        matrix = MATRICES[name](*[0.3] * n_angles)
        assert matrix.shape == (2**n_qubits, 2**n_qubits), name
        assert np.allclose(matrix.conj().T @ matrix, np.eye(2**n_qubits)), name


# ---------------------------------------------------------------------------------------------
# Strategies. A circuit is drawn as a program (a list of operations) so that the reference can
# replay exactly what was built.

ANGLES = st.one_of(
    st.floats(-4 * math.pi, 4 * math.pi, allow_nan=False),
    st.integers(-8, 8).map(lambda k: k * math.pi / 4),
    st.sampled_from([0.0, -0.0, 1e-13, math.pi, 2 * math.pi, 1e6]),
)
# Labels and names that are awkward in the text forms too.
LABELS = st.one_of(
    st.sampled_from(["", "", "blk", "sub", "ψ", "a b", "gate", "h", "q", "circ", "circ_2", "x1"]),
    st.text(min_size=0, max_size=6),
)


# The writer writes every circuit, but documents what the reader does not take back: blocks of no
# qubits, barriers over no qubits, measurements and barriers inside blocks, and labels that are not
# identifiers or that name a built-in gate. Round-trip tests draw "plain" circuits without these.
PLAIN_LABELS = st.sampled_from(["", "blk", "sub", "g", "g_2", "circ", "layer1"])


@st.composite
def programs(draw, n, depth=0, max_ops=10, plain=False):
    ops = []
    gates = [name for name, (arity, _) in GATES.items() if arity <= n]
    labels = PLAIN_LABELS if plain else LABELS
    fences = ["barrier", "measure", "measure_all"] if not (plain and depth > 0) else []
    for _ in range(draw(st.integers(0, max_ops))):
        choice = draw(st.sampled_from(["gate"] * 6 + ["block", "probe"] + fences))
        if choice == "gate" and gates:
            name = draw(st.sampled_from(gates))
            arity, n_angles = GATES[name]
            qubits = draw(st.permutations(range(n)))[:arity]
            ops.append(("gate", name, qubits, [draw(ANGLES) for _ in range(n_angles)]))
        elif choice == "block" and depth < 3 and (n > 0 or not plain):
            width = draw(st.integers(1 if plain else 0, n))
            sub = draw(programs(width, depth + 1, max(2, max_ops // 2), plain))
            qubits = draw(st.permutations(range(n)))[:width]
            ops.append(("block", sub, width, qubits, draw(labels), draw(labels)))
        elif choice == "barrier" and (n > 0 or not plain):
            # "barrier ;" (no qubits) is written but is no statement of the language.
            low = 1 if plain else 0
            subsets = st.permutations(range(n)).flatmap(lambda p: st.integers(low, n).map(lambda k: p[:k]))
            ops.append(("barrier", draw(st.none() | subsets), draw(labels)))
        elif choice == "measure" and n > 0:
            ops.append(("measure", draw(st.integers(0, n - 1)), draw(st.integers(0, 2 * n))))
        elif choice == "measure_all":
            ops.append(("measure_all",))
        elif choice == "probe":
            ops.append(("probe", draw(labels)))
    return ops


@st.composite
def circuits(draw, max_qubits=6, plain=False):
    n = draw(st.integers(0, max_qubits))
    ops = draw(programs(n, plain=plain))
    return build(ops, n, draw(PLAIN_LABELS if plain else LABELS)), ops, n


def build(ops, n, name=""):
    circuit = vorn.Circuit(n, name)
    for op in ops:
        tag = op[0]
        if tag == "gate":
            getattr(circuit, op[1])(*op[2], *op[3])
        elif tag == "block":
            _, sub_ops, width, qubits, label, sub_name = op
            circuit.append(build(sub_ops, width, sub_name), qubits, label)
        elif tag == "barrier":
            if op[1] is None:
                circuit.barrier(op[2])
            else:
                circuit.barrier(op[1], op[2])
        elif tag == "measure":
            circuit.measure(op[1], op[2])
        elif tag == "measure_all":
            circuit.measure_all()
        elif tag == "probe":
            circuit.probe(op[1])
    return circuit


def reference(ops, n):
    """Final amplitudes and the probe captures (in the order a run meets them), from |0...0>."""
    captures = []

    def walk(tensor, ops, qubit_map):
        for op in ops:
            if op[0] == "gate":
                _, name, qubits, angles = op
                axes = [n - 1 - qubit_map[q] for q in qubits]  # axis 0 is the highest qubit
                tensor = _apply(tensor, MATRICES[name](*angles), axes)
            elif op[0] == "block":
                tensor = walk(tensor, op[1], [qubit_map[q] for q in op[3]])
            elif op[0] == "probe":
                captures.append(tensor.reshape(-1).copy())
        return tensor

    start = np.zeros((2,) * n, dtype=complex)
    start[(0,) * n] = 1
    return walk(start, ops, list(range(n))).reshape(-1), captures


def amplitudes(state):
    return np.array([state[i] for i in range(len(state))], dtype=complex)


# ---------------------------------------------------------------------------------------------
# Properties


@given(circuits())
def test_run_and_probes_match_the_reference(drawn):
    circuit, ops, n = drawn
    want, captures = reference(ops, n)
    np.testing.assert_allclose(amplitudes(vorn.run(circuit)), want, atol=1e-9)
    probed = vorn.run_with_probes(circuit)
    np.testing.assert_allclose(amplitudes(probed.final), want, atol=1e-9)
    assert len(probed.probes) == len(captures)
    for (_, state), captured in zip(probed.probes, captures):
        np.testing.assert_allclose(amplitudes(state), captured, atol=1e-9)


@given(circuits(plain=True))
def test_qasm_round_trip_keeps_the_final_state(drawn):
    circuit, _, n = drawn
    text = vorn.to_qasm(circuit)
    # The written text may use gates of the standard library beyond the original set, which only
    # the standard dialect reads.
    again = vorn.from_qasm(text, dialect="standard")
    assert again.n_qubits == n
    np.testing.assert_allclose(amplitudes(vorn.run(again)), amplitudes(vorn.run(circuit)), atol=1e-9)
    assert vorn.to_qasm(again).count("\nqreg ") == 1


COPIES = {
    "pickle": lambda obj: pickle.loads(pickle.dumps(obj)),
    "pickle protocol 2": lambda obj: pickle.loads(pickle.dumps(obj, protocol=2)),
    "copy": copy.copy,
    "deepcopy": copy.deepcopy,
}


def _exact(state):
    return np.asarray(state).tobytes()


@given(circuits(), st.sampled_from(sorted(COPIES)))
def test_pickling_and_copying_keep_diagram_text_and_state(drawn, how):
    circuit, _, _ = drawn
    again = COPIES[how](circuit)
    assert again is not circuit
    assert again.print() == circuit.print()
    assert vorn.to_qasm(again) == vorn.to_qasm(circuit)
    assert (again.n_qubits, again.n_clbits, again.name) == (circuit.n_qubits, circuit.n_clbits, circuit.name)
    state = vorn.run(circuit)
    assert _exact(vorn.run(again)) == _exact(state)
    assert _exact(COPIES[how](state)) == _exact(state)
    # A copy is a circuit of its own: building on it leaves the original as it was.
    diagram = circuit.print()
    again.barrier()
    assert circuit.print() == diagram


@given(circuits())
def test_printing_never_raises(drawn):
    circuit, _, n = drawn
    for text in (
        str(circuit),
        circuit.print(),
        repr(circuit),
        vorn.to_qasm(circuit),
        repr(circuit.decompose()),
    ):
        assert isinstance(text, str)
    assert repr(circuit) == f"<vorn.Circuit n_qubits={n}>"
    state = vorn.run(circuit)
    assert str(state) == state.print()
    assert repr(state) == f"<vorn.State size={2**n}>"


# ---------------------------------------------------------------------------------------------
# Failures: any call with any arguments either works or raises one of the documented exception
# types, with a message (the two documented empty messages aside); it never ends the process.

DOCUMENTED = (ValueError, IndexError, TypeError, RuntimeError, OverflowError, MemoryError)
# Sizes that fit, plus sizes refused before any allocation; nothing in between, which would try to
# allocate gigabytes.
QUBIT_COUNTS = st.one_of(st.integers(0, 6), st.sampled_from([59, 64, 1000, 2**64 - 1, -1, 2**64]))
INDICES = st.one_of(
    st.integers(0, 8),
    st.sampled_from([-1, 2**63, 2**64 - 1, 2**64, 10**30]),
    st.just(1.0),
    st.none(),
    st.just("0"),
)
WILD_ANGLES = st.one_of(
    ANGLES, st.sampled_from([math.nan, math.inf, -math.inf, 1e308]), st.just("pi"), st.none()
)
TEXTS = st.one_of(
    st.text(max_size=12), st.binary(max_size=6), st.sampled_from(["XYZ", "zz", "I", ""]), st.none()
)
METHODS = st.sampled_from(["auto", "statevector", "stabilizer", "AUTO", "", "tableau"])
SEEDS = st.one_of(st.none(), st.integers(-1, 2**32), st.sampled_from([2**64, -(2**63)]))
QASM_STATEMENTS = [
    "OPENQASM 2.0;", 'include "qelib1.inc";', "qreg q[2];", "qreg q[70];", "creg c[2];", "h q[0];",
    "cx q[0],q[1];", "cx q[0],q[0];", "rz(pi/3) q[1];", "u(1,2) q[0];", "measure q[1] -> c[0];",
    "gate g(a) x,y { rx(a) x; cx x,y; }", "g(0.5) q[0],q[1];", "g q[0];", "gate r x { r x; }", "r q[0];",
    "barrier q;", "x q[5];", "rx(1/0) q[0];", "h q;", "if (c==1) x q[0];", "reset q[0];", ";", "}", "gate",
    "qreg q[0];",
]  # fmt: skip
QASM = st.one_of(st.text(max_size=80), st.lists(st.sampled_from(QASM_STATEMENTS), max_size=10).map("\n".join))


@st.composite
def calls(draw):
    """A (description, thunk) pair: one call of the Python surface with drawn arguments."""
    base = draw(circuits(max_qubits=3))[0]
    what = draw(st.sampled_from(["new", "gate", "measure", "barrier", "append", "probe", "run", "expval", "ham",
                                 "sample", "measure_state", "index", "qasm", "methods"]))  # fmt: skip
    if what == "new":
        args = (draw(QUBIT_COUNTS), draw(TEXTS))
        return what, args, lambda: vorn.Circuit(*args)
    if what == "gate":
        name = draw(st.sampled_from(sorted(GATES)))
        arity, n_angles = GATES[name]
        args = [draw(INDICES) for _ in range(arity)] + [draw(WILD_ANGLES) for _ in range(n_angles)]
        return name, args, lambda: getattr(base, name)(*args)
    if what == "measure":
        args = (draw(INDICES), draw(INDICES))
        return what, args, lambda: base.measure(*args)
    if what == "barrier":
        args = (draw(st.lists(INDICES, max_size=4) | TEXTS), draw(TEXTS))
        return what, args, lambda: base.barrier(*args)
    if what == "append":
        sub = draw(st.one_of(circuits(max_qubits=3).map(lambda d: d[0]), st.none(), st.just(base)))
        args = (sub, draw(st.lists(INDICES, max_size=4) | TEXTS), draw(TEXTS))
        return what, args, lambda: base.append(*args)
    if what == "probe":
        args = (draw(TEXTS),)
        return what, args, lambda: base.probe(*args)
    if what == "run":
        target = draw(st.sampled_from([base, None, "circuit"]))
        return what, (target,), lambda: vorn.run(target)
    if what == "expval":
        args = (base, draw(TEXTS), draw(METHODS))
        return what, args, lambda: vorn.expval(args[0], args[1], method=args[2])
    if what == "ham":
        terms = draw(st.lists(st.tuples(WILD_ANGLES, TEXTS), max_size=3))
        return what, (terms,), lambda: vorn.expval(base, terms)
    if what == "sample":
        args = (draw(METHODS), draw(SEEDS))
        return what, args, lambda: vorn.sample(base, method=args[0], seed=args[1])
    if what == "measure_state":
        seed = draw(SEEDS)
        return what, (seed,), lambda: vorn.measure(vorn.run(base), seed=seed)
    if what == "index":
        index = draw(INDICES)
        return what, (index,), lambda: vorn.run(base)[index]
    if what == "qasm":
        text = draw(QASM)
        return what, (text,), lambda: vorn.from_qasm(text)
    return what, (), lambda: (vorn.is_clifford(base), vorn.chosen_method(base), base.decompose())


def _empty_message_is_documented(error):
    # State indexing past the end, and None where a Circuit or State is expected.
    return type(error) in (IndexError, RuntimeError)


@given(calls())
def test_every_failure_is_a_documented_exception_with_a_message(call):
    name, args, thunk = call
    try:
        thunk()
    except DOCUMENTED as error:
        assert str(error) or _empty_message_is_documented(error), (name, args, type(error))
    # Anything else (another exception type, or a crash) fails the test.
