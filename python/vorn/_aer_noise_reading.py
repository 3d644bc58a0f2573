"""A Qiskit Aer ``NoiseModel`` read as a Vorn ``NoiseModel`` (the back end's ``noise_model`` option).

Each quantum error becomes one Vorn channel: a Pauli channel when the error only ever applies Pauli
gates (so the stabilizer and Pauli fast paths stay open), otherwise the Kraus matrices of the whole
error, which are exact for any mixture of unitaries, resets and damping. Gate names go through the
same table as ``from_qiskit``, so an error meets exactly the gates the converted circuit holds.
Anything without an exact counterpart (an error on a gate Vorn has no kind for, on a measurement, on
more than four qubits, a correlated readout error) is refused with a message naming it.
"""

import numpy as np

import _vornpy

from ._qiskit_reading import _GATES

_PAULI_INDEX = {"id": 0, "x": 1, "y": 2, "z": 3}


def _refusal(what):
    return f"VornBackend: the Aer noise model's {what} has no Vorn counterpart"


def _kind(name):
    if name == "reset":
        return "reset"
    if name not in _GATES:
        raise ValueError(_refusal(f"error on '{name}' (Vorn converts errors on gates it has a kind for)"))
    return _GATES[name][0]


def _pauli_probabilities(error):
    """Probability of each Pauli string (entry sum_j p_j 4^j over the error's qubits j), or None
    when some term applies anything but Pauli gates."""
    n = error.num_qubits
    table = np.zeros(4**n)
    for circuit, probability in zip(error.circuits, error.probabilities):
        index = 0
        for instruction in circuit.data:
            name = instruction.operation.name
            if name not in _PAULI_INDEX or len(instruction.qubits) != 1:
                return None
            qubit = circuit.find_bit(instruction.qubits[0]).index
            # Pauli products up to phase: XOR on the (x, z) bits of each qubit.
            code = (index >> (2 * qubit)) & 3
            x_bit, z_bit = _xz(code)
            ox, oz = _xz(_PAULI_INDEX[name])
            index = (index & ~(3 << (2 * qubit))) | (_code(x_bit ^ ox, z_bit ^ oz) << (2 * qubit))
        table[index] += probability
    return table


def _xz(code):
    return {0: (0, 0), 1: (1, 0), 2: (1, 1), 3: (0, 1)}[code]


def _code(x_bit, z_bit):
    return {(0, 0): 0, (1, 0): 1, (1, 1): 2, (0, 1): 3}[(x_bit, z_bit)]


def channel_of(error):
    """The Vorn channel of an Aer ``QuantumError``."""
    from qiskit.quantum_info import Kraus

    n = error.num_qubits
    if n > 4:
        raise ValueError(_refusal(f"error on {n} qubits (Vorn channels act on at most 4)"))
    table = _pauli_probabilities(error)
    if table is not None and n == 1:
        return _vornpy.Channel.pauli(table[1], table[2], table[3])
    if table is not None and n == 2 and np.allclose(table[1:], table[1], rtol=0.0, atol=1e-15):
        return _vornpy.Channel.depolarizing(16.0 * table[1], 2)
    return _vornpy.Channel.kraus([np.asarray(m) for m in Kraus(error).data])


def _readout(error):
    matrix = np.asarray(error.probabilities)
    if matrix.shape != (2, 2):
        raise ValueError(_refusal("readout error on several qubits"))
    return _vornpy.ReadoutError(float(matrix[0, 1]), float(matrix[1, 0]))


def from_aer_noise_model(aer_model):
    """A Vorn ``NoiseModel`` with the channels and readout errors of an Aer ``NoiseModel``."""
    model = _vornpy.NoiseModel()
    for name, error in aer_model._default_quantum_errors.items():
        if name == "measure":
            raise ValueError(_refusal("error on 'measure' (give it as a readout error)"))
        model.add_all_qubit_error(channel_of(error), _kind(name))
    for name, by_qubits in aer_model._local_quantum_errors.items():
        if name == "measure":
            raise ValueError(_refusal("error on 'measure' (give it as a readout error)"))
        for qubits, error in by_qubits.items():
            model.add_error(channel_of(error), _kind(name), list(qubits))
    if aer_model._default_readout_error is not None:
        model.add_all_qubit_readout_error(_readout(aer_model._default_readout_error))
    for qubits, error in aer_model._local_readout_errors.items():
        if len(qubits) != 1:
            raise ValueError(_refusal("readout error on several qubits"))
        model.add_readout_error(_readout(error), qubits[0])
    return model
