"""OpenQASM 2.0 exchanged with Qiskit in both directions, with Qiskit's own simulator as the
judge of the resulting states. Skipped when Qiskit is not installed.

Qiskit's strict qelib1.inc lacks several names the writer uses ("cp", "crx", "cry", "swap",
"cswap"), so Qiskit reads the text with its legacy custom instructions, which define those
names as the usual standard gates. With them every gate kind matches exactly: Qiskit's U, CU3,
CPhase and CRZ share the library's matrices, global phase included.
"""

import math
import random

import numpy as np
import pytest

import vorn

qiskit = pytest.importorskip("qiskit")
from qiskit import QuantumCircuit, QuantumRegister, qasm2  # noqa: E402
from qiskit.circuit import library  # noqa: E402
from qiskit.quantum_info import Statevector  # noqa: E402

TOLERANCE = 1e-10


def _load_in_qiskit(text):
    return qasm2.loads(text, custom_instructions=qasm2.LEGACY_CUSTOM_INSTRUCTIONS)


def _assert_same_state(actual, expected, context):
    worst = np.max(np.abs(np.asarray(actual) - np.asarray(expected)))
    assert worst <= TOLERANCE, f"{context}: max amplitude error {worst:g}"


def test_strict_qiskit_include_lacks_names_the_writer_uses():
    # Documents why the legacy instructions are needed above; if Qiskit ever adds the names,
    # this fails and the workaround can go.
    circuit = vorn.Circuit(2)
    circuit.cp(0, 1, 0.5)
    with pytest.raises(qasm2.QASM2ParseError, match="'cp' is not defined"):
        qasm2.loads(vorn.to_qasm(circuit))


@pytest.mark.parametrize("seed", range(40))
def test_written_circuits_load_in_qiskit_with_the_same_state(circuits, seed):
    rng = circuits.rng(seed)
    n = rng.randint(1, 5)
    # Probes are not written and barriers are; measurements would stop Qiskit's Statevector, and
    # definitions of width 0 are not valid OpenQASM 2.
    ops = circuits.random_program(rng, n, circuits.UNITARY_KINDS, max_ops=30, empty_blocks=False)
    ops = _without_nested_fences([op for op in ops if op[0] != "measure"])
    circuit = circuits.build(ops, n)
    text = vorn.to_qasm(circuit)
    loaded = _load_in_qiskit(text)
    assert loaded.num_qubits == n
    _assert_same_state(circuits.amplitudes(vorn.run(circuit)), Statevector(loaded).data, text)


def _without_nested_fences(ops, nested=False):
    # Measurements and barriers inside gate bodies are not OpenQASM 2, nor is a barrier over no
    # qubits ("barrier ;"); keep the others at the top level.
    kept = []
    for op in ops:
        if op[0] == "block":
            kept.append(op[:1] + (_without_nested_fences(op[1], True),) + op[2:])
        elif op[0] == "barrier" and (nested or op[1] == []):
            continue
        elif not (nested and op[0] == "measure"):
            kept.append(op)
    return kept


def test_every_kind_written_once_matches_qiskit(circuits):
    # One statement of each kind, with angles that the writer prints as pi fractions and as
    # decimals, so both angle forms are parsed by Qiskit.
    rng = random.Random(3)
    circuit = vorn.Circuit(3)
    for q in range(3):
        circuit.u(q, rng.uniform(0, 3), rng.uniform(0, 3), rng.uniform(0, 3))
    for kind in circuits.UNITARY_KINDS:
        arity, n_params, _ = circuits.GATES[kind]
        qubits = rng.sample(range(3), arity)
        params = [rng.choice([math.pi / 4, -3 * math.pi / 4, rng.uniform(-4, 4)]) for _ in range(n_params)]
        getattr(circuit, kind)(*qubits, *params)
    text = vorn.to_qasm(circuit)
    for statement in ("U(", "cu3(", "cp(", "crx(", "ccx ", "cswap ", "swap ", "ch "):
        assert statement in text
    _assert_same_state(circuits.amplitudes(vorn.run(circuit)), Statevector(_load_in_qiskit(text)).data, text)


def test_written_block_definitions_are_read_by_qiskit(circuits):
    inner = vorn.Circuit(2, "bell")
    inner.h(0)
    inner.cx(0, 1)
    outer_block = vorn.Circuit(3, "wrap")
    outer_block.append(inner, [2, 0])
    outer_block.rz(1, 0.25)
    circuit = vorn.Circuit(4)
    circuit.append(outer_block, [3, 1, 0])
    circuit.append(inner, [2, 1])
    other = vorn.Circuit(2)
    other.ry(1, 1.5)
    circuit.append(other, [0, 3], "bell")  # same label, other content: a second definition
    text = vorn.to_qasm(circuit)
    assert "gate bell " in text and "gate bell_2 " in text and "gate wrap " in text
    _assert_same_state(circuits.amplitudes(vorn.run(circuit)), Statevector(_load_in_qiskit(text)).data, text)


# Gates of the reader's built-in list, as Qiskit builds them: (qubits, angle count, adder).
QISKIT_GATES = {
    "h": (1, 0, lambda qc, a, q: qc.h(*q)),
    "x": (1, 0, lambda qc, a, q: qc.x(*q)),
    "y": (1, 0, lambda qc, a, q: qc.y(*q)),
    "z": (1, 0, lambda qc, a, q: qc.z(*q)),
    "s": (1, 0, lambda qc, a, q: qc.s(*q)),
    "sdg": (1, 0, lambda qc, a, q: qc.sdg(*q)),
    "t": (1, 0, lambda qc, a, q: qc.t(*q)),
    "tdg": (1, 0, lambda qc, a, q: qc.tdg(*q)),
    "rx": (1, 1, lambda qc, a, q: qc.rx(*a, *q)),
    "ry": (1, 1, lambda qc, a, q: qc.ry(*a, *q)),
    "rz": (1, 1, lambda qc, a, q: qc.rz(*a, *q)),
    "u": (1, 3, lambda qc, a, q: qc.u(*a, *q)),
    "u3": (1, 3, lambda qc, a, q: qc.append(library.U3Gate(*a), q)),
    "u2": (1, 2, lambda qc, a, q: qc.append(library.U2Gate(*a), q)),
    "u1": (1, 1, lambda qc, a, q: qc.append(library.U1Gate(*a), q)),
    "p": (1, 1, lambda qc, a, q: qc.p(*a, *q)),
    "ch": (2, 0, lambda qc, a, q: qc.ch(*q)),
    "cx": (2, 0, lambda qc, a, q: qc.cx(*q)),
    "cy": (2, 0, lambda qc, a, q: qc.cy(*q)),
    "cz": (2, 0, lambda qc, a, q: qc.cz(*q)),
    "crx": (2, 1, lambda qc, a, q: qc.crx(*a, *q)),
    "cry": (2, 1, lambda qc, a, q: qc.cry(*a, *q)),
    "crz": (2, 1, lambda qc, a, q: qc.crz(*a, *q)),
    "cu3": (2, 3, lambda qc, a, q: qc.append(library.CU3Gate(*a), q)),
    "cp": (2, 1, lambda qc, a, q: qc.cp(*a, *q)),
    "cu1": (2, 1, lambda qc, a, q: qc.append(library.CU1Gate(*a), q)),
    "swap": (2, 0, lambda qc, a, q: qc.swap(*q)),
    "ccx": (3, 0, lambda qc, a, q: qc.ccx(*q)),
    "cswap": (3, 0, lambda qc, a, q: qc.cswap(*q)),
}


def _random_qiskit_circuit(rng, qc, n_gates):
    n = qc.num_qubits
    names = [name for name, (arity, _, _) in QISKIT_GATES.items() if arity <= n]
    for _ in range(n_gates):
        name = rng.choice(names)
        arity, n_params, add = QISKIT_GATES[name]
        angles = [rng.choice([math.pi / 2, -math.pi / 8, rng.uniform(-7, 7)]) for _ in range(n_params)]
        add(qc, angles, [qc.qubits[i] for i in rng.sample(range(n), arity)])
    return qc


def _vorn_state_of_qiskit_text(circuits, qc):
    text = qasm2.dumps(qc)
    circuit = vorn.from_qasm(text)
    assert circuit.n_qubits == qc.num_qubits
    return circuits.amplitudes(vorn.run(circuit)), text


@pytest.mark.parametrize("seed", range(40))
def test_qiskit_written_circuits_are_read_with_the_same_state(circuits, seed):
    rng = random.Random(100 + seed)
    qc = _random_qiskit_circuit(rng, QuantumCircuit(rng.randint(1, 5)), 30)
    actual, text = _vorn_state_of_qiskit_text(circuits, qc)
    _assert_same_state(actual, Statevector(qc).data, text)


def test_every_reader_gate_written_by_qiskit_is_read(circuits):
    rng = random.Random(9)
    qc = QuantumCircuit(3)
    for q in range(3):
        qc.u(rng.uniform(0, 3), rng.uniform(0, 3), rng.uniform(0, 3), q)
    for name, (arity, n_params, add) in QISKIT_GATES.items():
        add(qc, [rng.uniform(-4, 4) for _ in range(n_params)], rng.sample(range(3), arity))
    actual, text = _vorn_state_of_qiskit_text(circuits, qc)
    written = {line.split("(")[0].split(" ")[0] for line in text.splitlines()[3:]}
    assert written == set(QISKIT_GATES)
    _assert_same_state(actual, Statevector(qc).data, text)


def test_qiskit_registers_and_gate_definitions_are_read(circuits):
    # Several registers are laid out in declaration order; a custom gate becomes a definition.
    a, b = QuantumRegister(2, "a"), QuantumRegister(3, "b")
    sub = QuantumCircuit(2, name="entangle")
    sub.h(0)
    sub.cx(0, 1)
    sub.rz(0.3, 1)
    qc = QuantumCircuit(a, b)
    _random_qiskit_circuit(random.Random(5), qc, 10)
    qc.append(sub.to_gate(), [b[2], a[0]])
    qc.append(sub.to_gate(), [a[1], b[0]])
    qc.barrier()
    _random_qiskit_circuit(random.Random(6), qc, 10)
    actual, text = _vorn_state_of_qiskit_text(circuits, qc)
    assert "gate entangle" in text and "qreg b[3];" in text
    _assert_same_state(actual, Statevector(qc).data, text)


def test_qiskit_four_angle_cu_is_refused():
    # Qiskit's CUGate carries a fourth, global-phase angle that the reader's three-angle "cu"
    # (an alias of cu3) cannot hold, so the text is refused rather than read with a wrong phase.
    qc = QuantumCircuit(2)
    qc.cu(0.1, 0.2, 0.3, 0.0, 0, 1)
    with pytest.raises(RuntimeError, match=r"^qasm: cu: expected 3 angles$"):
        vorn.from_qasm(qasm2.dumps(qc))
