"""Conversion between Vorn circuits and Qiskit's ``QuantumCircuit``, and of noise models to Qiskit
Aer's.

Qiskit is optional: it is imported inside the functions, which raise ``ImportError`` naming the
package when it is missing. Every standard gate keeps its exact matrix, global phase included, so
both directions give the same state vector; measurements, resets and conditions keep their meaning
(``_qiskit_reading`` and ``_qiskit_writing`` do each direction).
"""

import _vornpy

from ._qiskit_reading import read_circuit
from ._qiskit_writing import write_circuit

_QISKIT_MISSING = "vorn.{} needs Qiskit: pip install qiskit"


def _import_qiskit(function):
    try:
        import qiskit
    except ImportError as error:
        raise ImportError(_QISKIT_MISSING.format(function)) from error
    return qiskit


def from_qiskit(quantum_circuit, keep_parameters=False):
    """A Vorn ``Circuit`` that means what a Qiskit ``QuantumCircuit`` means.

    Qubit i of the result is ``quantum_circuit.qubits[i]`` and classical bit j is
    ``quantum_circuit.clbits[j]``. Standard gates map onto Vorn's gates of the same matrix; any
    other gate becomes a block named after it, of its definition or, lacking one, of its matrix
    (``PermutationGate``, for one); the global phase, the circuit's and that of every
    ``GlobalPhaseGate``, becomes one one-qubit block named ``global_phase`` on qubit 0, so that the
    state vector is the same, phase included. Measurements are read where they stand, as in Qiskit:
    the result has ``measurements_collapse`` set. ``reset`` is kept, and ``if_test``/``if_else`` on
    a bit or a register become conditioned operations (an else branch only on a one-bit condition);
    other control flow raises ``ValueError`` naming the instruction.

    Unbound Qiskit parameters are refused (``ValueError``) unless ``keep_parameters`` is true: then
    each Qiskit ``Parameter`` (a ``ParameterVector`` element too) becomes one Vorn ``Parameter`` of
    the same name, and each angle an affine ``AngleExpr`` of them (constant and coefficients read
    from the Qiskit expression exactly); an angle that is not affine (``sin(theta)``,
    ``theta * phi``) raises ``ValueError`` naming it, as does a global phase that depends on
    parameters.
    """
    _import_qiskit("from_qiskit")
    circuit = read_circuit(quantum_circuit, keep_parameters)
    circuit.measurements_collapse = True
    return circuit


def to_qiskit(circuit):
    """A Qiskit ``QuantumCircuit`` with the same gates as a Vorn ``Circuit``.

    Goes through the standard OpenQASM 2.0 text: gates come back as Qiskit's standard gate
    classes, blocks as custom gates named like their definitions, measurements and resets as
    themselves; probes are left out and barrier labels dropped, as in the text. Each conditioned
    operation becomes one ``if_test`` block reading the same classical bits. Qiskit measures where a
    measurement stands, as a circuit with ``measurements_collapse`` set means.

    A circuit with parameters gives one Qiskit ``Parameter`` of the same name for each, and each
    gate whose angles depend on them is written as its Qiskit gate class with the angle expressions
    (a block holding parameters is written out gate by gate).
    """
    _import_qiskit("to_qiskit")
    return write_circuit(circuit)


_AER_MISSING = "vorn.{} needs Qiskit Aer: pip install qiskit-aer"


def _qiskit_name(kind):
    """The instruction name a gate of this Vorn kind has in the circuit ``to_qiskit`` makes."""
    if kind == "reset":
        return "reset"
    circuit = _vornpy.Circuit(5)
    builder = getattr(circuit, kind)
    for n_angles in range(5):
        for n_qubits in range(1, 6):
            try:
                builder(*range(n_qubits), *([0.25] * n_angles))
            except TypeError:
                continue
            return to_qiskit(circuit).data[0].operation.name
    raise ValueError(f"to_aer_noise_model: no Qiskit instruction for kind '{kind}'")


def _aer_error(channel, aer_noise):
    form, parameters = channel.form, channel.parameters
    if form == "depolarizing":
        return aer_noise.depolarizing_error(parameters[0], channel.n_qubits)
    if form == "amplitude_damping":
        return aer_noise.amplitude_damping_error(parameters[0])
    if form == "phase_damping":
        return aer_noise.phase_damping_error(parameters[0])
    if channel.is_pauli:
        # Qiskit's labels put qubit 0 rightmost, as Vorn's Pauli strings do.
        terms = []
        n = channel.n_qubits
        for index, p in enumerate(channel.pauli_probabilities):
            if p > 0.0:
                label = "".join("IXYZ"[(index >> (2 * j)) & 3] for j in reversed(range(n)))
                terms.append((label, p))
        return aer_noise.pauli_error(terms)
    return aer_noise.kraus_error(list(channel.kraus_matrices))


def to_aer_noise_model(model):
    """A Qiskit Aer ``NoiseModel`` with the same channels and readout errors as a Vorn ``NoiseModel``.

    Gate kinds become the instruction names that ``to_qiskit`` gives those gates, so a circuit
    converted with ``to_qiskit`` meets the same noise on Aer. Both models apply a gate's errors in
    the order they were added, let errors given for a gate's exact qubits replace the all-qubit
    ones, and treat Kraus matrices with bit j of an index standing for the channel's qubit j.
    """
    _import_qiskit("to_aer_noise_model")
    try:
        from qiskit_aer import noise as aer_noise
    except ImportError as error:
        raise ImportError(_AER_MISSING.format("to_aer_noise_model")) from error
    aer = aer_noise.NoiseModel()
    for channel, kinds, qubits in model.rules:
        error = _aer_error(channel, aer_noise)
        names = [_qiskit_name(kind) for kind in kinds]
        if qubits is None:
            aer.add_all_qubit_quantum_error(error, names)
        else:
            aer.add_quantum_error(error, names, list(qubits))
    for readout, qubit in model.readout_rules:
        p10, p01 = readout.p1_given0, readout.p0_given1
        aer_readout = aer_noise.ReadoutError([[1.0 - p10, p10], [p01, 1.0 - p01]])
        if qubit is None:
            aer.add_all_qubit_readout_error(aer_readout)
        else:
            aer.add_readout_error(aer_readout, [qubit])
    return aer
