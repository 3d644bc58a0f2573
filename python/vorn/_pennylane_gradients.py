"""The ``vorn.qubit`` device's own derivatives (``diff_method="adjoint"`` or ``"device"``).

A tape's trainable gate angles become Vorn parameters of one circuit, read once; the Jacobian of
every expectation value then comes from Vorn's adjoint method and a vector-Jacobian product from one
adjoint pass, instead of a shifted tape per parameter. The device takes this path only for analytic
tapes of noiseless gates measured by expectation values of Pauli sums; anything else is left to
PennyLane's own gradient transforms (parameter shift with shots).
"""

import numpy as np
from pennylane.measurements import ExpectationMP

import _vornpy

from ._pennylane_reading import CHANNELS, OPERATIONS, _angles, pauli_terms, read_operations
from .gradients import gradient

DEVICE_METHODS = ("adjoint", "device")


def measured_exactly(tape):
    """Whether ``tape`` asks for what the device differentiates: analytic expectation values of Pauli
    sums, with no noise channel or prepared state. Gates are decomposed into the native set after
    this is asked."""
    if tape.shots:
        return False
    if not all(isinstance(mp, ExpectationMP) and mp.obs is not None for mp in tape.measurements):
        return False
    if any(mp.obs.pauli_rep is None for mp in tape.measurements):
        return False
    # The adjoint pass starts from |0...0>, not from a prepared state.
    return not any(op.name in CHANNELS or op.name == "StatePrep" for op in tape.operations)


def differentiable(tape):
    """Whether the device differentiates the decomposed ``tape``: every trainable angle is a native
    gate's (a global phase leaves expectation values alone)."""
    if not measured_exactly(tape):
        return False
    trainable = set(tape.trainable_params)
    index = 0
    for op in tape.operations:
        if any(k in trainable for k in range(index, index + op.num_params)):
            if op.name not in OPERATIONS and op.name != "GlobalPhase":
                return False
        index += op.num_params
    return index > max(trainable, default=-1)


class _Symbolic:
    """The tape's circuit with a Vorn parameter for each trainable angle, and the parameters' values."""

    def __init__(self, tape, wire_order):
        trainable = {k: position for position, k in enumerate(tape.trainable_params)}
        symbols, self.position, self.values = {}, {}, {}
        index = 0
        for op in tape.operations:
            angles = list(_angles(op))
            for j in range(op.num_params):
                if index + j in trainable:
                    parameter = _vornpy.Parameter(f"p{index + j}")
                    self.position[parameter.name] = trainable[index + j]
                    self.values[parameter.name] = angles[j]
                    angles[j] = parameter
            symbols[id(op)] = angles
            index += op.num_params
        reading = read_operations(tape.operations, wire_order, lambda op: symbols.get(id(op)) or _angles(op))
        self.circuit = reading.circuit
        self.count = len(trainable)
        self.point = [self.values[p.name] for p in self.circuit.parameters]
        self.observables = [pauli_terms(mp.obs, wire_order) for mp in tape.measurements]

    def spread(self, by_parameter):
        """A derivative by each circuit parameter as one by each trainable parameter of the tape;
        angles that fell out of the circuit (a global phase) have derivative 0."""
        out = np.zeros(self.count)
        for parameter, value in zip(self.circuit.parameters, by_parameter):
            out[self.position[parameter.name]] += value
        return out


def _per_measurement(tape, rows):
    """PennyLane's Jacobian layout: by measurement (when several), then by parameter (when several)."""
    shaped = [row[0] if len(row) == 1 else tuple(row) for row in rows]
    return shaped[0] if len(tape.measurements) == 1 else tuple(shaped)


def jacobian(tape, wire_order):
    symbolic = _Symbolic(tape, wire_order)
    if not symbolic.circuit.parameters:
        rows = [np.zeros(symbolic.count) for _ in symbolic.observables]
    else:
        rows = [
            symbolic.spread(gradient(symbolic.circuit, observable, symbolic.point, "adjoint"))
            for observable in symbolic.observables
        ]
    return _per_measurement(tape, [[np.float64(v) for v in row] for row in rows])


def vjp(tape, cotangent, wire_order):
    symbolic = _Symbolic(tape, wire_order)
    weights = np.atleast_1d(np.asarray(cotangent, dtype=float)).reshape(-1)
    if not symbolic.circuit.parameters:
        products = np.zeros(symbolic.count)
    else:
        by_parameter = _vornpy.vjp(symbolic.circuit, symbolic.observables, symbolic.point, weights)
        products = symbolic.spread(by_parameter)
    return products[0] if symbolic.count == 1 else tuple(np.float64(v) for v in products)
