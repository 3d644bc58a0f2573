"""The standard OpenQASM 2.0 dialect and the Qiskit conversions, judged by Qiskit itself: every
standard gate's matrix (global phase included), random circuits written by Qiskit, text written
by Vorn and read by Qiskit with its defaults, and circuits converted in both directions.
Skipped when Qiskit is not installed."""

import math
import random

import numpy as np
import pytest

import vorn

qiskit = pytest.importorskip("qiskit")
from qiskit import QuantumCircuit, qasm2  # noqa: E402
from qiskit.circuit import library as lib  # noqa: E402
from qiskit.quantum_info import Operator, Statevector  # noqa: E402

HEADER = 'OPENQASM 2.0;\ninclude "qelib1.inc";\n'

# OpenQASM name -> (Qiskit class, qubits, parameters): the whole standard library.
STANDARD = {
    "U": (lib.UGate, 1, 3),
    "CX": (lib.CXGate, 2, 0),
    "u3": (lib.U3Gate, 1, 3),
    "u2": (lib.U2Gate, 1, 2),
    "u1": (lib.U1Gate, 1, 1),
    "cx": (lib.CXGate, 2, 0),
    "id": (lib.IGate, 1, 0),
    "x": (lib.XGate, 1, 0),
    "y": (lib.YGate, 1, 0),
    "z": (lib.ZGate, 1, 0),
    "h": (lib.HGate, 1, 0),
    "s": (lib.SGate, 1, 0),
    "sdg": (lib.SdgGate, 1, 0),
    "t": (lib.TGate, 1, 0),
    "tdg": (lib.TdgGate, 1, 0),
    "rx": (lib.RXGate, 1, 1),
    "ry": (lib.RYGate, 1, 1),
    "rz": (lib.RZGate, 1, 1),
    "cz": (lib.CZGate, 2, 0),
    "cy": (lib.CYGate, 2, 0),
    "ch": (lib.CHGate, 2, 0),
    "ccx": (lib.CCXGate, 3, 0),
    "crz": (lib.CRZGate, 2, 1),
    "cu1": (lib.CU1Gate, 2, 1),
    "cu3": (lib.CU3Gate, 2, 3),
    "u": (lib.UGate, 1, 3),
    "p": (lib.PhaseGate, 1, 1),
    "sx": (lib.SXGate, 1, 0),
    "sxdg": (lib.SXdgGate, 1, 0),
    "swap": (lib.SwapGate, 2, 0),
    "cswap": (lib.CSwapGate, 3, 0),
    "crx": (lib.CRXGate, 2, 1),
    "cry": (lib.CRYGate, 2, 1),
    "cp": (lib.CPhaseGate, 2, 1),
    "csx": (lib.CSXGate, 2, 0),
    "cu": (lib.CUGate, 2, 4),
    "rxx": (lib.RXXGate, 2, 1),
    "rzz": (lib.RZZGate, 2, 1),
    "rccx": (lib.RCCXGate, 3, 0),
    "rc3x": (lib.RC3XGate, 4, 0),
    "c3x": (lib.C3XGate, 4, 0),
    "c3sqrtx": (lib.C3SXGate, 4, 0),
    "c4x": (lib.C4XGate, 5, 0),
}
# Gates Qiskit builds random circuits from (U and CX are the same classes as u and cx).
QISKIT_NAMES = [name for name in STANDARD if name not in ("U", "CX")]


def vorn_unitary(circuit):
    """The matrix of a circuit, column by column: the run from each basis state."""
    n = circuit.n_qubits
    columns = []
    for j in range(2**n):
        prepared = vorn.Circuit(n)
        for q in range(n):
            if (j >> q) & 1:
                prepared.x(q)
        prepared.append(circuit, list(range(n)), "c")
        columns.append(list(vorn.run(prepared)))
    return np.array(columns, dtype=complex).T


def _angles(rng, count):
    return [rng.choice([rng.uniform(-7, 7), rng.randint(-8, 8) * math.pi / 4]) for _ in range(count)]


@pytest.mark.parametrize("name", list(STANDARD))
def test_every_standard_gate_has_qiskits_matrix(name):
    cls, n_qubits, n_params = STANDARD[name]
    rng = random.Random(name)
    for _ in range(3):
        params = _angles(rng, n_params)
        arguments = f"({','.join(repr(p) for p in params)})" if params else ""
        qubits = ",".join(f"q[{q}]" for q in range(n_qubits))
        circuit = vorn.from_qasm(
            f"{HEADER}qreg q[{n_qubits}];\n{name}{arguments} {qubits};", dialect="standard"
        )
        expected = Operator(cls(*params)).data
        np.testing.assert_allclose(vorn_unitary(circuit), expected, rtol=0, atol=1e-12)
        # Vorn's standard text of the gate, read by Qiskit with its defaults, is the same matrix:
        # the definitions the writer adds are exact, global phase included.
        loaded = qasm2.loads(vorn.to_qasm(circuit, dialect="standard"))
        np.testing.assert_allclose(Operator(loaded).data, expected, rtol=0, atol=1e-12)


def random_qiskit_circuit(rng, n, depth):
    qc = QuantumCircuit(n)
    for _ in range(depth):
        name = rng.choice(QISKIT_NAMES)
        cls, n_qubits, n_params = STANDARD[name]
        if n_qubits > n:
            continue
        qc.append(cls(*_angles(rng, n_params)), rng.sample(range(n), n_qubits))
    return qc


def _assert_same_state(actual, expected, context):
    worst = np.max(np.abs(np.asarray(actual, dtype=complex) - np.asarray(expected)))
    assert worst <= 1e-10, f"{context}: max amplitude error {worst:g}"


@pytest.mark.parametrize("seed", range(200))
def test_files_written_by_qiskit_read_with_the_same_state(seed):
    rng = random.Random(seed)
    qc = random_qiskit_circuit(rng, rng.randint(1, 6), rng.randint(1, 40))
    text = qasm2.dumps(qc)
    circuit = vorn.from_qasm(text, dialect="standard")
    _assert_same_state(list(vorn.run(circuit)), Statevector(qc).data, text)


def test_scheduled_circuits_written_by_qiskit_read_with_their_waits_left_out():
    # Delays of several durations and units, as a scheduling pass leaves them.
    qc = QuantumCircuit(3)
    qc.h(0)
    qc.delay(160, 0)
    qc.cx(0, 1)
    qc.delay(1e-6, 2, unit="s")
    qc.delay(20, [0, 1, 2])
    qc.rz(0.3, 2)
    qc.delay(160, 1)
    plain = QuantumCircuit(3)
    plain.h(0)
    plain.cx(0, 1)
    plain.rz(0.3, 2)
    circuit = vorn.from_qasm(qasm2.dumps(qc), dialect="standard")
    assert [op.kind for op in circuit] == ["h", "cx", "rz"]
    _assert_same_state(list(vorn.run(circuit)), Statevector(plain).data, qasm2.dumps(qc))


def test_qiskit_definitions_of_other_gates_read_as_blocks():
    # Qiskit writes gates outside the library with definitions whose angles use the full grammar.
    qc = QuantumCircuit(3)
    qc.h([0, 1, 2])
    qc.r(0.3, 0.2, 0)
    qc.append(lib.XXMinusYYGate(0.4, 0.1), [1, 2])
    qc.append(lib.XXPlusYYGate(0.5, -0.3), [0, 2])
    qc.rzx(0.7, 2, 0)
    qc.ryy(0.2, 0, 1)
    text = qasm2.dumps(qc)
    circuit = vorn.from_qasm(text, dialect="standard")
    _assert_same_state(list(vorn.run(circuit)), Statevector(qc).data, text)


def random_vorn_circuit(rng, n, depth, blocks=True):
    circuit = vorn.Circuit(n)
    builders = {
        "h": 1, "x": 1, "y": 1, "z": 1, "s": 1, "sdg": 1, "t": 1, "tdg": 1, "id": 1, "sx": 1, "sxdg": 1,
        "ch": 2, "cx": 2, "cy": 2, "cz": 2, "swap": 2, "csx": 2, "ccx": 3, "cswap": 3, "rccx": 3,
        "rc3x": 4, "c3x": 4, "c3sqrtx": 4, "c4x": 5,
    }  # fmt: skip
    angled = {"rx": (1, 1), "ry": (1, 1), "rz": (1, 1), "u": (1, 3), "crx": (2, 1), "cry": (2, 1),
              "crz": (2, 1), "cu": (2, 3), "cp": (2, 1), "rxx": (2, 1), "rzz": (2, 1), "cu4": (2, 4)}  # fmt: skip
    for _ in range(depth):
        if blocks and rng.random() < 0.1 and n >= 2:
            width = rng.randint(1, n)
            sub = random_vorn_circuit(rng, width, rng.randint(0, 6), blocks=False)
            circuit.append(sub, rng.sample(range(n), width), rng.choice(["blk", "my gate", "sx", ""]))
            continue
        name = rng.choice(list(builders) + list(angled))
        n_qubits, n_params = (builders[name], 0) if name in builders else angled[name]
        if n_qubits > n:
            continue
        getattr(circuit, name)(*rng.sample(range(n), n_qubits), *_angles(rng, n_params))
    return circuit


@pytest.mark.parametrize("seed", range(40))
def test_to_qiskit_and_qiskits_default_reader_give_the_same_state(seed):
    rng = random.Random(1000 + seed)
    circuit = random_vorn_circuit(rng, rng.randint(1, 6), rng.randint(1, 30))
    expected = list(vorn.run(circuit))
    _assert_same_state(Statevector(vorn.to_qiskit(circuit)).data, expected, vorn.to_qasm(circuit, "standard"))
    # The text needs nothing beyond the original qelib1.inc.
    loaded = qasm2.loads(vorn.to_qasm(circuit, dialect="standard"))
    _assert_same_state(Statevector(loaded).data, expected, "qasm2.loads")
    # And it reads back into Vorn with the same state.
    back = vorn.from_qasm(vorn.to_qasm(circuit, dialect="standard"), dialect="standard")
    _assert_same_state(list(vorn.run(back)), expected, "standard round trip")


@pytest.mark.parametrize("seed", range(40))
def test_from_qiskit_round_trips(seed):
    rng = random.Random(2000 + seed)
    n = rng.randint(1, 6)
    qc = random_qiskit_circuit(rng, n, rng.randint(1, 30))
    if rng.random() < 0.5:
        qc.global_phase = rng.uniform(-3, 3)
    if n >= 2 and rng.random() < 0.5:
        qc.append(lib.RZXGate(rng.uniform(-3, 3)), [0, 1])  # no Vorn kind: a block from its definition
    circuit = vorn.from_qiskit(qc)
    _assert_same_state(list(vorn.run(circuit)), Statevector(qc).data, str(qc))
    _assert_same_state(Statevector(vorn.to_qiskit(circuit)).data, Statevector(qc).data, "back to Qiskit")


def test_from_qiskit_keeps_measurements_and_refuses_what_it_cannot_run():
    qc = QuantumCircuit(2, 2)
    qc.h(0)
    qc.cx(0, 1)
    qc.barrier()
    qc.measure([0, 1], [1, 0])
    circuit = vorn.from_qiskit(qc)
    assert circuit.n_clbits == 2
    assert vorn.sample(circuit, seed=3) in ([0, 0], [1, 1])
    loop = QuantumCircuit(1, 1)
    with loop.while_loop((loop.clbits[0], 0)):
        loop.measure(0, 0)
    with pytest.raises(ValueError, match="while_loop is not supported"):
        vorn.from_qiskit(loop)
    unbound = QuantumCircuit(1)
    unbound.rx(qiskit.circuit.Parameter("theta"), 0)
    with pytest.raises(ValueError, match="unbound parameter"):
        vorn.from_qiskit(unbound)


def test_missing_qiskit_is_named(monkeypatch):
    import builtins

    real_import = builtins.__import__

    def no_qiskit(name, *args, **kwargs):
        if name == "qiskit" or name.startswith("qiskit."):
            raise ImportError(name)
        return real_import(name, *args, **kwargs)

    monkeypatch.setattr(builtins, "__import__", no_qiskit)
    with pytest.raises(ImportError, match="pip install qiskit"):
        vorn.to_qiskit(vorn.Circuit(1))
