"""Shared test helpers: gate matrices written out from the documented conventions, a seeded
random-circuit generator, and a dense reference simulator that shares no code with the library.

Conventions the reference follows: qubit q is bit q of an amplitude index; in a k-qubit gate
matrix, bit m of a row or column number is the m-th qubit the gate lists (so the first listed
qubit, the control of a controlled gate, is the least significant local bit).
"""

import cmath
import math
import random
from types import SimpleNamespace

import numpy as np
import pytest

import vorn

# 1/sqrt(2) as the library computes it (1.0 / sqrt(2.0)), one ulp below the rounded sqrt(0.5).
R = 0.7071067811865475


def _half(theta):
    return math.cos(0.5 * theta), math.sin(0.5 * theta)


def _rx(theta):
    c, s = _half(theta)
    return np.array([[c, -1j * s], [-1j * s, c]])


def _ry(theta):
    c, s = _half(theta)
    return np.array([[c, -s], [s, c]], dtype=complex)


def _rz(theta):
    return np.diag([cmath.exp(-0.5j * theta), cmath.exp(0.5j * theta)])


def _u(theta, phi, lam):
    c, s = _half(theta)
    return np.array(
        [[c, -cmath.exp(1j * lam) * s], [cmath.exp(1j * phi) * s, cmath.exp(1j * (phi + lam)) * c]]
    )


def controlled(u, n_controls=1):
    """Controls on the low local bits, target on the highest one."""
    dim = 2 ** (n_controls + 1)
    control_mask = (1 << n_controls) - 1
    target = 1 << n_controls
    m = np.eye(dim, dtype=complex)
    for i in range(dim):
        if i & control_mask == control_mask and not i & target:
            j = i | target
            m[i, i], m[i, j], m[j, i], m[j, j] = u[0, 0], u[0, 1], u[1, 0], u[1, 1]
    return m


def _permutation(k, perm):
    m = np.zeros((2**k, 2**k), dtype=complex)
    for i in range(2**k):
        m[perm(i), i] = 1
    return m


def _swap_bits(i, a, b):
    if (i >> a & 1) != (i >> b & 1):
        i ^= (1 << a) | (1 << b)
    return i


H = np.array([[R, R], [R, -R]], dtype=complex)
X = np.array([[0, 1], [1, 0]], dtype=complex)
Y = np.array([[0, -1j], [1j, 0]])
Z = np.diag([1, -1]).astype(complex)

# name -> (qubit count, angle count, matrix builder taking the angles)
GATES = {
    "h": (1, 0, lambda: H),
    "x": (1, 0, lambda: X),
    "y": (1, 0, lambda: Y),
    "z": (1, 0, lambda: Z),
    "s": (1, 0, lambda: np.diag([1, 1j])),
    "sdg": (1, 0, lambda: np.diag([1, -1j])),
    "t": (1, 0, lambda: np.diag([1, R + R * 1j])),
    "tdg": (1, 0, lambda: np.diag([1, R - R * 1j])),
    "rx": (1, 1, _rx),
    "ry": (1, 1, _ry),
    "rz": (1, 1, _rz),
    "u": (1, 3, _u),
    "ch": (2, 0, lambda: controlled(H)),
    "cx": (2, 0, lambda: controlled(X)),
    "cy": (2, 0, lambda: controlled(Y)),
    "cz": (2, 0, lambda: controlled(Z)),
    "crx": (2, 1, lambda t: controlled(_rx(t))),
    "cry": (2, 1, lambda t: controlled(_ry(t))),
    "crz": (2, 1, lambda t: controlled(_rz(t))),
    "cu": (2, 3, lambda t, p, l: controlled(_u(t, p, l))),
    "cp": (2, 1, lambda l: np.diag([1, 1, 1, cmath.exp(1j * l)])),
    "swap": (2, 0, lambda: _permutation(2, lambda i: _swap_bits(i, 0, 1))),
    "ccx": (3, 0, lambda: controlled(X, 2)),
    "cswap": (3, 0, lambda: _permutation(3, lambda i: _swap_bits(i, 1, 2) if i & 1 else i)),
}
UNITARY_KINDS = list(GATES)
CLIFFORD_KINDS = ["h", "x", "y", "z", "s", "sdg", "cx", "cy", "cz", "swap"]


def apply_matrix(psi, n, matrix, qubits):
    """Apply a dense gate matrix to the listed qubits of an n-qubit amplitude vector."""
    k = len(qubits)
    tensor = psi.reshape((2,) * n)  # axis a is qubit n-1-a (C order puts the top bit first)
    gate = matrix.reshape((2,) * (2 * k))  # row axes then column axes, local bit k-1 first
    state_axes = [n - 1 - qubits[k - 1 - j] for j in range(k)]
    out = np.tensordot(gate, tensor, axes=(list(range(k, 2 * k)), state_axes))
    return np.moveaxis(out, list(range(k)), state_axes).reshape(-1)


def _angle(rng):
    # Multiples of pi/4 now and then, so exact-looking angles and special cases appear too.
    if rng.random() < 0.2:
        return rng.randint(-8, 8) * math.pi / 4
    return rng.uniform(-2 * math.pi, 2 * math.pi)


def random_program(rng, n, kinds, *, max_ops=30, depth=0, blocks=True, fences=True, empty_blocks=True):
    """A random circuit as a list of operations, so that the same circuit can be built in the
    library and replayed by the reference.

    Operations: ("gate", kind, qubits, params), ("block", ops, width, qubits, label, name),
    ("barrier", qubits or None), ("measure", qubit, clbit), ("probe", label, expected_label).
    Gates often stay on the qubits of an earlier gate, so that runs the runner can fuse occur.
    """
    ops = []
    usable = [k for k in kinds if GATES[k][0] <= n]
    anchor = None
    probes = 0
    for _ in range(rng.randint(1, max_ops)):
        r = rng.random()
        if blocks and depth < 3 and r < 0.1:
            low = 0 if empty_blocks and rng.random() < 0.1 else 1
            width = rng.randint(min(low, n), n)
            sub = random_program(
                rng,
                width,
                kinds,
                max_ops=max(4, max_ops // 2),
                depth=depth + 1,
                blocks=blocks,
                fences=fences,
                empty_blocks=empty_blocks,
            )
            ops.append(
                (
                    "block",
                    sub,
                    width,
                    rng.sample(range(n), width),
                    rng.choice(["", "blk"]),
                    rng.choice(["", "sub"]),
                )
            )
            anchor = None
        elif fences and r < 0.18:
            which = rng.choice(["barrier", "measure", "probe"])
            if which == "barrier":
                qubits = None if rng.random() < 0.5 else rng.sample(range(n), rng.randint(0, n))
                ops.append(("barrier", qubits))
            elif which == "measure" and n > 0:
                ops.append(("measure", rng.randrange(n), rng.randrange(n + 2)))
            elif which == "probe":
                label = rng.choice(["", "", "p"])
                ops.append(("probe", label, label or f"ψ{probes}"))
                probes += 1
        elif usable:
            kind = rng.choice(usable)
            arity, n_params, _ = GATES[kind]
            if anchor is not None and len(anchor) >= arity and rng.random() < 0.6:
                qubits = rng.sample(anchor, arity)
            else:
                qubits = rng.sample(range(n), arity)
                anchor = qubits
            ops.append(("gate", kind, qubits, [_angle(rng) for _ in range(n_params)]))
    return ops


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
                circuit.barrier()
            else:
                circuit.barrier(op[1])
        elif tag == "measure":
            circuit.measure(op[1], op[2])
        elif tag == "probe":
            circuit.probe(op[1])
    return circuit


def reference_run(ops, n, psi=None, qubit_map=None, captures=None):
    """Final amplitudes of the program from |0...0> (or from psi), plus the (label, amplitudes)
    captured at each probe, blocks included, in the order they are met."""
    if psi is None:
        psi = np.zeros(2**n, dtype=complex)
        psi[0] = 1
        qubit_map = list(range(n))
        captures = []
    total = int(round(math.log2(len(psi))))
    for op in ops:
        tag = op[0]
        if tag == "gate":
            _, kind, qubits, params = op
            psi = apply_matrix(psi, total, GATES[kind][2](*params), [qubit_map[q] for q in qubits])
        elif tag == "block":
            _, sub_ops, _, qubits, _, _ = op
            psi, _ = reference_run(sub_ops, None, psi, [qubit_map[q] for q in qubits], captures)
        elif tag == "probe":
            captures.append((op[2], psi.copy()))
    return psi, captures


def amplitudes(state):
    return np.array([state[i] for i in range(len(state))], dtype=complex)


def pauli_matrix(pauli):
    """Dense operator of a Pauli string whose rightmost character acts on qubit 0."""
    single = {"I": np.eye(2, dtype=complex), "X": X, "Y": Y, "Z": Z}
    m = np.ones((1, 1), dtype=complex)
    for ch in pauli.upper():  # leftmost character is the highest qubit: the leftmost factor
        m = np.kron(m, single[ch])
    return m


@pytest.fixture
def circuits():
    """The helpers above, for test modules (conftest is not importable by name everywhere)."""
    return SimpleNamespace(
        R=R,
        GATES=GATES,
        UNITARY_KINDS=UNITARY_KINDS,
        CLIFFORD_KINDS=CLIFFORD_KINDS,
        random_program=random_program,
        build=build,
        reference_run=reference_run,
        amplitudes=amplitudes,
        pauli_matrix=pauli_matrix,
        rng=random.Random,
    )
