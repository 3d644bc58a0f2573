"""PennyLane operations read as a Vorn ``Circuit`` (what the ``vorn.qubit`` device runs).

PennyLane puts the first wire of the device's order on the most significant bit of a state's index,
Vorn qubit 0 on the least. Wire i of the order becomes Vorn qubit n - 1 - i, so that an index means
the same basis state in both: state vectors, probabilities, density matrices and samples need no
permutation, and a Pauli word reads as a Vorn Pauli string letter by letter in wire order.

``OPERATIONS`` is the device's native gate set: each name maps onto Vorn kinds of exactly the same
matrix, global phase included; PennyLane decomposes every other gate into these first.
"""

import numpy as np

import _vornpy


def _rotation_conjugated(circuit, q, theta, before, after, kind):
    """exp(-i theta / 2 P) of a two-qubit Pauli P, as a Vorn rotation conjugated by single-qubit
    Cliffords (S X S^dagger = Y)."""
    for qubit in q:
        getattr(circuit, before)(qubit)
    getattr(circuit, kind)(q[0], q[1], theta)
    for qubit in q:
        getattr(circuit, after)(qubit)


def _same(kind):
    return lambda circuit, q, p: getattr(circuit, kind)(*q, *p)


OPERATIONS = {
    "Identity": lambda circuit, q, p: None,
    "PauliX": _same("x"),
    "PauliY": _same("y"),
    "PauliZ": _same("z"),
    "Hadamard": _same("h"),
    "S": _same("s"),
    "T": _same("t"),
    "SX": _same("sx"),
    "Adjoint(S)": _same("sdg"),
    "Adjoint(T)": _same("tdg"),
    "Adjoint(SX)": _same("sxdg"),
    "RX": _same("rx"),
    "RY": _same("ry"),
    "RZ": _same("rz"),
    "PhaseShift": _same("p"),
    "U3": _same("u"),
    "CNOT": _same("cx"),
    "CY": _same("cy"),
    "CZ": _same("cz"),
    "CH": _same("ch"),
    "SWAP": _same("swap"),
    "CRX": _same("crx"),
    "CRY": _same("cry"),
    "CRZ": _same("crz"),
    "ControlledPhaseShift": _same("cp"),
    "IsingXX": _same("rxx"),
    "IsingZZ": _same("rzz"),
    "IsingYY": lambda circuit, q, p: _rotation_conjugated(circuit, q, p[0], "sdg", "s", "rxx"),
    "Toffoli": _same("ccx"),
    "CSWAP": _same("cswap"),
}

# Each PennyLane channel with the Vorn channel of the same Kraus map.
CHANNELS = {
    "AmplitudeDamping": lambda p: _vornpy.Channel.amplitude_damping(p[0]),
    "PhaseDamping": lambda p: _vornpy.Channel.phase_damping(p[0]),
    "BitFlip": lambda p: _vornpy.Channel.bit_flip(p[0]),
    "PhaseFlip": lambda p: _vornpy.Channel.phase_flip(p[0]),
    # PennyLane's depolarizing channel applies X, Y and Z with p / 3 each.
    "DepolarizingChannel": lambda p: _vornpy.Channel.pauli(p[0] / 3, p[0] / 3, p[0] / 3),
}

STATE_PREPARATIONS = ("StatePrep", "BasisState")


def _angles(op):
    return [float(np.real(value)) for value in op.parameters]


class Reading:
    """The Vorn circuit of a tape's operations, the initial state vector if the tape prepares one,
    and whether it has noise channels."""

    def __init__(self, n_qubits, angles=_angles):
        self.circuit = _vornpy.Circuit(n_qubits)
        self.angles = angles
        self.initial = None
        self.noisy = False
        self.phase = 1.0 + 0.0j


def read_operations(operations, wire_order, angles=_angles):
    """The ``Reading`` of PennyLane operations on the wires ``wire_order`` (first = most significant).

    ``angles(op)`` gives the angles of each operation read: numbers by default, or Vorn parameters
    where a gradient asks for them."""
    n = len(wire_order)
    qubit_of = {wire: n - 1 - i for i, wire in enumerate(wire_order)}
    reading = Reading(n, angles)
    for position, op in enumerate(operations):
        _read(reading, op, qubit_of, wire_order, position == 0)
    return reading


def _read(reading, op, qubit_of, wire_order, first):
    q = [qubit_of[wire] for wire in op.wires]
    if op.name == "BasisState":
        for qubit, bit in zip(q, np.asarray(op.parameters[0]).reshape(-1)):
            if bit:
                reading.circuit.x(qubit)
    elif op.name == "StatePrep" and first:
        reading.initial = np.asarray(op.state_vector(wire_order=wire_order), dtype=complex).reshape(-1)
    elif op.name in OPERATIONS:
        OPERATIONS[op.name](reading.circuit, q, reading.angles(op))
    elif op.name in CHANNELS:
        reading.circuit.noise(CHANNELS[op.name](_angles(op)), q)
        reading.noisy = True
    elif op.name == "GlobalPhase":
        reading.phase *= np.exp(-1j * _angles(op)[0])
    elif op.has_decomposition:
        # Gates the preprocessing lets through only after it ran, such as a measurement's
        # diagonalizing gates.
        for inner in op.decomposition():
            _read(reading, inner, qubit_of, wire_order, False)
    else:
        raise ValueError(f"vorn.qubit: the operation {op.name} is not supported")


def pauli_terms(observable, wire_order):
    """A Vorn Hamiltonian of an observable that is a sum of Pauli words, else None."""
    sentence = observable.pauli_rep
    if sentence is None:
        return None
    position = {wire: i for i, wire in enumerate(wire_order)}
    terms = []
    for word, coefficient in sentence.items():
        letters = ["I"] * len(wire_order)
        for wire, letter in word.items():
            letters[position[wire]] = letter
        # A Hermitian sum has real coefficients; the native side takes real numbers only.
        terms.append((float(np.real(coefficient)), "".join(letters)))
    return terms
