"""A Cirq circuit read as a Vorn ``Circuit`` (what ``vorn.cirq.Simulator`` runs).

Cirq's qubit order puts the first qubit on the most significant bit of an amplitude index, Vorn's
qubit 0 on the least. Qubit i of the order becomes Vorn qubit n - 1 - i, so that an index means the
same basis state in both and state vectors, amplitudes and bit strings need no permutation.

Cirq's gates carry a global phase that Vorn's kinds of the same action lack (``X**t`` is
e^{i pi t / 2} rx(pi t), and ``global_shift`` adds more). The phase of each top-level gate is
gathered into one factor that the simulator applies to the final state: exact, and free. Gates
under a control get none, as there it would not be global: those are mapped exactly instead.
"""

import cmath
import math

import numpy as np

import _vornpy


class Reading:
    """The Vorn circuit of a Cirq circuit, its global phase and where each measurement's bits go:
    ``measurements`` lists (key, clbits, invert mask) in the order they are met."""

    def __init__(self, n_qubits):
        self.circuit = _vornpy.Circuit(n_qubits)
        self.circuit.measurements_collapse = True
        self.phase = 1.0 + 0.0j
        self.measurements = []
        self.noisy = False


def _unsupported(operation):
    return ValueError(
        f"vorn.cirq: {operation!r} is not supported (Vorn reads Cirq's Pauli, Clifford, rotation, "
        "phase, controlled and two-qubit interaction gates, single-qubit unitaries, measurements, "
        "resets and Pauli and damping channels)"
    )


def _u3_angles(matrix):
    """(theta, phi, lam, alpha) with matrix = e^{i alpha} U3(theta, phi, lam)."""
    a, b = matrix[0, 0], matrix[0, 1]
    c, d = matrix[1, 0], matrix[1, 1]
    theta = 2.0 * math.atan2(abs(c), abs(a))
    if abs(a) > 1e-12:
        alpha = cmath.phase(a)
        if abs(c) > 1e-12:
            phi = cmath.phase(c) - alpha
            lam = cmath.phase(-b) - alpha
        else:
            phi = 0.0
            lam = cmath.phase(d) - alpha
    else:
        # theta = pi: only the off-diagonal entries, and only phi + ... is fixed; take lam = 0.
        lam = 0.0
        alpha = cmath.phase(-b)
        phi = cmath.phase(c) - alpha
    return theta, phi, lam, alpha


def _float_exponent(gate):
    exponent = gate.exponent
    if not isinstance(exponent, (int, float, np.floating, np.integer)):
        raise ValueError(f"vorn.cirq: {gate!r} has an unresolved parameter {exponent}; resolve it first")
    return float(exponent)


_Z_POWERS = {1.0: "z", 0.5: "s", -0.5: "sdg", 1.5: "sdg", 0.25: "t", -0.25: "tdg", -1.0: "z"}


def _eigen_gate(reading, gate, q, c):
    """Cirq's EigenGates of fixed form; True when the gate was one of them."""
    circuit = reading.circuit
    t = _float_exponent(gate)
    shift = float(gate.global_shift)
    pi_t = math.pi * t
    phase = cmath.exp(1j * pi_t * shift)
    if isinstance(gate, (c.XPowGate, c.YPowGate)):
        name = "x" if isinstance(gate, c.XPowGate) else "y"
        if math.remainder(t, 2.0) == 1.0:
            getattr(circuit, name)(q[0])  # X^t is X itself for every odd t
            reading.phase *= phase
        else:
            getattr(circuit, "r" + name)(q[0], pi_t)
            reading.phase *= phase * cmath.exp(1j * pi_t / 2)
        return True
    if isinstance(gate, c.ZPowGate):
        reduced = math.remainder(t, 2.0)
        if reduced in _Z_POWERS:
            getattr(circuit, _Z_POWERS[reduced])(q[0])
        else:
            circuit.p(q[0], pi_t)
        reading.phase *= phase
        return True
    if isinstance(gate, c.HPowGate) and math.remainder(t, 2.0) == 1.0:
        circuit.h(q[0])
        reading.phase *= phase
        return True
    if isinstance(gate, c.CZPowGate):
        if math.remainder(t, 2.0) == 1.0:
            circuit.cz(q[0], q[1])
        else:
            circuit.cp(q[0], q[1], pi_t)
        reading.phase *= phase
        return True
    if isinstance(gate, c.CXPowGate):
        if math.remainder(t, 2.0) == 1.0:
            circuit.cx(q[0], q[1])
        else:
            # Controlled X^t: the rotation, and the phase X^t carries, now relative, on the control.
            circuit.crx(q[0], q[1], pi_t)
            circuit.p(q[0], pi_t / 2)
        reading.phase *= phase
        return True
    if isinstance(gate, c.SwapPowGate) and math.remainder(t, 2.0) == 1.0:
        circuit.swap(q[0], q[1])
        reading.phase *= phase
        return True
    if isinstance(gate, (c.XXPowGate, c.YYPowGate, c.ZZPowGate)):
        # P^t for P = XX, YY, ZZ is e^{i pi t / 2} exp(-i pi t / 2 P).
        _two_qubit_rotation(circuit, type(gate).__name__[0].lower() * 2, q, pi_t)
        reading.phase *= phase * cmath.exp(1j * pi_t / 2)
        return True
    if isinstance(gate, c.ISwapPowGate):
        # iSWAP^t = exp(i pi t / 4 (XX + YY)); XX and YY commute.
        _two_qubit_rotation(circuit, "xx", q, -pi_t / 2)
        _two_qubit_rotation(circuit, "yy", q, -pi_t / 2)
        reading.phase *= phase
        return True
    if isinstance(gate, (c.CCXPowGate, c.CCZPowGate)) and math.remainder(t, 2.0) == 1.0:
        if isinstance(gate, c.CCZPowGate):
            circuit.h(q[2])
            circuit.ccx(q[0], q[1], q[2])
            circuit.h(q[2])
        else:
            circuit.ccx(q[0], q[1], q[2])
        reading.phase *= phase
        return True
    return False


def _two_qubit_rotation(circuit, pauli, q, theta):
    """exp(-i theta / 2 P) for P = XX, YY or ZZ."""
    if pauli == "zz":
        circuit.rzz(q[0], q[1], theta)
    elif pauli == "xx":
        circuit.rxx(q[0], q[1], theta)
    else:  # S X S^dagger = Y on both qubits
        circuit.sdg(q[0])
        circuit.sdg(q[1])
        circuit.rxx(q[0], q[1], theta)
        circuit.s(q[0])
        circuit.s(q[1])


def _channel(gate, c):
    if isinstance(gate, c.AmplitudeDampingChannel):
        return _vornpy.Channel.amplitude_damping(float(gate.gamma))
    if isinstance(gate, c.PhaseDampingChannel):
        return _vornpy.Channel.phase_damping(float(gate.gamma))
    if isinstance(gate, c.BitFlipChannel):
        return _vornpy.Channel.bit_flip(float(gate.p))
    if isinstance(gate, c.PhaseFlipChannel):
        return _vornpy.Channel.phase_flip(float(gate.p))
    if isinstance(gate, c.DepolarizingChannel) and gate.num_qubits() == 1:
        # Cirq's depolarizing(p) applies X, Y and Z with p / 3 each.
        return _vornpy.Channel.pauli(gate.p / 3, gate.p / 3, gate.p / 3)
    if isinstance(gate, c.AsymmetricDepolarizingChannel) and gate.num_qubits() == 1:
        return _vornpy.Channel.pauli(float(gate.p_x), float(gate.p_y), float(gate.p_z))
    return None


def _add(reading, operation, index, c):
    gate = operation.gate
    q = [index[qubit] for qubit in operation.qubits]
    circuit = reading.circuit
    if gate is None:
        raise _unsupported(operation)
    if isinstance(gate, c.MeasurementGate):
        first = circuit.n_clbits
        clbits = list(range(first, first + len(q)))
        for qubit, clbit in zip(q, clbits):
            circuit.measure(qubit, clbit)
        mask = list(gate.full_invert_mask())
        reading.measurements.append((gate.key, clbits, mask))
        return
    if isinstance(gate, c.ResetChannel):
        circuit.reset(q[0])
        return
    if isinstance(gate, (c.IdentityGate, c.WaitGate)):
        return
    if isinstance(gate, c.GlobalPhaseGate):
        reading.phase *= complex(gate.coefficient)
        return
    channel = _channel(gate, c)
    if channel is not None:
        circuit.noise(channel, q)
        reading.noisy = True
        return
    if isinstance(gate, c.CSwapGate):
        circuit.cswap(q[0], q[1], q[2])
        return
    if isinstance(gate, c.EigenGate) and _eigen_gate(reading, gate, q, c):
        return
    if isinstance(gate, c.ControlledGate) and gate.num_controls() == 1 and gate.sub_gate.num_qubits() == 1:
        if list(gate.control_values) != [(1,)] and list(gate.control_values.expand()) != [(1,)]:
            raise _unsupported(operation)
        theta, phi, lam, alpha = _u3_angles(_unitary(gate.sub_gate, operation, c))
        circuit.cu4(q[0], q[1], theta, phi, lam, alpha)
        return
    if len(q) == 1 and c.has_unitary(gate):
        theta, phi, lam, alpha = _u3_angles(_unitary(gate, operation, c))
        circuit.u(q[0], theta, phi, lam)
        reading.phase *= cmath.exp(1j * alpha)
        return
    raise _unsupported(operation)


def _unitary(gate, operation, c):
    if c.is_parameterized(gate):
        raise ValueError(f"vorn.cirq: {operation!r} has an unresolved parameter; resolve it first")
    return np.asarray(c.unitary(gate), dtype=complex)


def read_circuit(circuit, qubits):
    """The ``Reading`` of a resolved Cirq circuit on ``qubits`` (Cirq's order: first = most
    significant)."""
    import cirq

    n = len(qubits)
    index = {qubit: n - 1 - i for i, qubit in enumerate(qubits)}
    reading = Reading(n)
    for operation in circuit.all_operations():
        if isinstance(operation, cirq.ClassicallyControlledOperation):
            raise ValueError(f"vorn.cirq: {operation!r}: classically controlled operations are not supported")
        _add(reading, operation, index, cirq)
    return reading
