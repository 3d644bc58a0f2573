"""Conversion between Vorn circuits and Qiskit's ``QuantumCircuit``.

Qiskit is optional: it is imported inside the two functions, which raise ``ImportError`` naming
the package when it is missing. Every standard gate keeps its exact matrix, global phase included,
so both directions give the same state vector.
"""

import math

import _vornpy

_QISKIT_MISSING = "vorn.{} needs Qiskit: pip install qiskit"


def _import_qiskit(function):
    try:
        import qiskit
    except ImportError as error:
        raise ImportError(_QISKIT_MISSING.format(function)) from error
    return qiskit


# Qiskit instruction name -> (Vorn builder, how the angles are passed on).
def _same(params):
    return params


_GATES = {
    "id": ("id", _same),
    "h": ("h", _same),
    "x": ("x", _same),
    "y": ("y", _same),
    "z": ("z", _same),
    "s": ("s", _same),
    "sdg": ("sdg", _same),
    "t": ("t", _same),
    "tdg": ("tdg", _same),
    "sx": ("sx", _same),
    "sxdg": ("sxdg", _same),
    "rx": ("rx", _same),
    "ry": ("ry", _same),
    "rz": ("rz", _same),
    "u": ("u", _same),
    "u3": ("u", _same),
    "u2": ("u", lambda p: [math.pi / 2, p[0], p[1]]),
    "u1": ("u", lambda p: [0.0, 0.0, p[0]]),
    "p": ("u", lambda p: [0.0, 0.0, p[0]]),
    "cx": ("cx", _same),
    "cy": ("cy", _same),
    "cz": ("cz", _same),
    "ch": ("ch", _same),
    "swap": ("swap", _same),
    "crx": ("crx", _same),
    "cry": ("cry", _same),
    "crz": ("crz", _same),
    "cp": ("cp", _same),
    "cu1": ("cp", _same),
    "cu3": ("cu", _same),
    "cu": ("cu4", _same),
    "csx": ("csx", _same),
    "rxx": ("rxx", _same),
    "rzz": ("rzz", _same),
    "ccx": ("ccx", _same),
    "cswap": ("cswap", _same),
    "rccx": ("rccx", _same),
    "rcccx": ("rc3x", _same),
    "c3sx": ("c3sqrtx", _same),
}


def _global_phase_block(gamma):
    # u(0, 0, 2 gamma) rz(-2 gamma) is diag(e^{i gamma}, e^{i gamma}): the phase, exactly.
    block = _vornpy.Circuit(1, "global_phase")
    block.rz(0, -2.0 * gamma)
    block.u(0, 0.0, 0.0, 2.0 * gamma)
    return block


def _angle(value, name):
    try:
        return float(value)
    except TypeError as error:
        raise ValueError(f"from_qiskit: {name} has an unbound parameter {value}; bind it first") from error


def _convert(qc, name, top_level):
    circuit = _vornpy.Circuit(qc.num_qubits, name)
    for instruction in qc.data:
        operation = instruction.operation
        qubits = [qc.find_bit(q).index for q in instruction.qubits]
        op_name = operation.name
        if getattr(operation, "condition", None) is not None or op_name in ("reset", "if_else", "while_loop"):
            raise ValueError(f"from_qiskit: {op_name} is not supported (measurements are read at the end)")
        if op_name == "measure":
            if not top_level:
                raise ValueError("from_qiskit: a measurement inside a gate definition is not supported")
            circuit.measure(qubits[0], qc.find_bit(instruction.clbits[0]).index)
        elif op_name == "barrier":
            circuit.barrier(qubits, operation.label or "")
        elif op_name == "mcx" and len(qubits) in (4, 5):
            getattr(circuit, "c3x" if len(qubits) == 4 else "c4x")(*qubits)
        elif op_name in _GATES:
            method, angles = _GATES[op_name]
            params = [_angle(p, op_name) for p in operation.params]
            getattr(circuit, method)(*qubits, *angles(params))
        elif op_name == "delay":
            continue
        elif getattr(operation, "definition", None) is not None:
            sub = _convert(operation.definition, op_name, False)
            circuit.append(sub, qubits, op_name)
        else:
            raise ValueError(f"from_qiskit: {op_name} has no definition Vorn can simulate")
    phase = _angle(qc.global_phase, "the global phase")
    if qc.num_qubits > 0 and math.remainder(phase, 2 * math.pi) != 0.0:
        circuit.append(_global_phase_block(phase), [0], "global_phase")
    return circuit


def from_qiskit(quantum_circuit):
    """A Vorn ``Circuit`` with the same gates as a Qiskit ``QuantumCircuit``.

    Qubit i of the result is ``quantum_circuit.qubits[i]`` and classical bit j is
    ``quantum_circuit.clbits[j]``. Standard gates map onto Vorn's gates of the same matrix; any
    other gate that has a definition becomes a block named after it; a non-zero global phase
    becomes a one-qubit block named ``global_phase`` on qubit 0, so that the state vector is the
    same, phase included. Measurements are kept (Vorn reads them at the end of the run); reset,
    conditioned operations and control flow raise ``ValueError``.
    """
    _import_qiskit("from_qiskit")
    return _convert(quantum_circuit, quantum_circuit.name or "", True)


def to_qiskit(circuit):
    """A Qiskit ``QuantumCircuit`` with the same gates as a Vorn ``Circuit``.

    Goes through the standard OpenQASM 2.0 text: gates come back as Qiskit's standard gate
    classes, blocks as custom gates named like their definitions; probes are left out and barrier
    labels dropped, as in the text.
    """
    _import_qiskit("to_qiskit")
    from qiskit import qasm2

    text = _vornpy.to_qasm(circuit, dialect="standard")
    return qasm2.loads(text, custom_instructions=qasm2.LEGACY_CUSTOM_INSTRUCTIONS)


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
