"""A Cirq circuit over sympy symbols as one Vorn circuit with a parameter per symbol.

Cirq's rotations are powers of fixed gates: the angle Vorn reads is pi times the exponent, and an
exponent affine in the symbols gives an angle affine in them. The circuit is read at a base point
and once more with each symbol moved; the angles that move become affine expressions of Vorn
parameters, checked against a reading at a point of their own. A sweep then reads the circuit
K + 2 times for K symbols, instead of once per setting, and runs every setting natively. Circuits
where that does not hold (angles not affine in the symbols, symbols inside matrix gates or
channels) are read once per setting instead.
"""

import math

import numpy as np
import sympy

import _vornpy

from ._cirq_reading import read_circuit

# Kinds whose angle is pi times a Cirq exponent. A phase gate is recorded as u(0, 0, lambda): only
# its lambda may move; the angles of a u or cu4 read from a matrix are not affine.
_ROTATIONS = frozenset({"rx", "ry", "rz", "p", "cp", "crx", "rxx", "ryy", "rzz"})
# Probe points away from the exponents the reading writes as fixed gates (odd integers, quarters).
_BASE, _STEP = 0.1234567, 0.2345679
_TOLERANCE = 1e-9


class SymbolicReading:
    """The reading's circuit with Vorn parameters, its measurements, and each setting's values."""

    def __init__(self, reading, circuit):
        self.measurements = reading.measurements
        self.circuit = circuit

    def values(self, resolvers):
        """An array (settings, parameters) in ``circuit.parameters`` order."""
        order = [p.name for p in self.circuit.parameters]
        rows = [[float(resolver.value_of(sympy.Symbol(name))) for name in order] for resolver in resolvers]
        return np.asarray(rows, dtype=float).reshape(len(rows), len(order))


def _read_at(program, qubits, point):
    import cirq

    return read_circuit(cirq.resolve_parameters(program, cirq.ParamResolver(point)), qubits)


def _shape(reading):
    return [(r.kind, tuple(r.qubits), r.clbit, len(r.params)) for r in reading.circuit]


def symbolic_reading(program, qubits):
    """The ``SymbolicReading`` of a parameterised Cirq circuit, or None where its angles cannot be
    written affinely in its symbols."""
    import cirq

    names = sorted(cirq.parameter_names(program))
    if not names:
        return None
    base = {name: _BASE + 0.0731 * k for k, name in enumerate(names)}
    try:
        origin = _read_at(program, qubits, base)
        moved = [_read_at(program, qubits, {**base, name: base[name] + _STEP}) for name in names]
        check_point = {
            name: value + 0.61 * (k + 1) / len(names) for k, (name, value) in enumerate(base.items())
        }
        check = _read_at(program, qubits, check_point)
    except (ValueError, TypeError):
        return None
    if origin.noisy or any(_shape(r) != _shape(origin) for r in [*moved, check]):
        return None
    if any(r.kind == "block" for r in origin.circuit):
        return None
    parameters = {name: _vornpy.Parameter(name) for name in names}
    circuit = _vornpy.Circuit(origin.circuit.n_qubits)
    circuit.measurements_collapse = origin.circuit.measurements_collapse
    for position, record in enumerate(origin.circuit):
        records = [list(r.circuit)[position] for r in moved]
        checked = list(check.circuit)[position]
        angles = []
        for j, angle in enumerate(record.params):
            slopes = [(r.params[j] - angle) / _STEP for r in records]
            if not any(slopes):
                angles.append(angle)
                continue
            if record.kind not in _ROTATIONS and not (record.kind == "u" and j == 2):
                return None
            constant = angle - math.fsum(s * base[name] for s, name in zip(slopes, names))
            predicted = constant + math.fsum(s * check_point[name] for s, name in zip(slopes, names))
            if abs(predicted - checked.params[j]) > _TOLERANCE:
                return None
            expression = constant
            for slope, name in zip(slopes, names):
                if slope:
                    expression = expression + slope * parameters[name]
            angles.append(expression)
        _append(circuit, record, angles)
    return SymbolicReading(origin, circuit)


def _append(circuit, record, angles):
    if record.kind == "measure":
        circuit.measure(record.qubits[0], record.clbit)
    elif record.kind == "barrier":
        return
    else:
        getattr(circuit, record.kind)(*record.qubits, *angles)
