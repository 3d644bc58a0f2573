"""A Vorn ``Circuit`` written as a Qiskit ``QuantumCircuit`` (``vorn.to_qiskit``).

Gates, measurements, resets and blocks go through the standard OpenQASM 2.0 text, so that they come
back as Qiskit's standard gate classes and exact custom gates. A conditioned operation does not: the
text repeats its condition on every statement of the operation (which a measurement into a bit
the condition reads would change) and can only compare one register of consecutive bits. Each
becomes instead one ``if_test`` block holding the whole operation, its condition reading exactly
the bits the Vorn condition reads.
"""

import _vornpy

from ._qiskit_conditions import qiskit_condition


def from_text(circuit):
    from qiskit import qasm2

    text = _vornpy.to_qasm(circuit, dialect="standard")
    return qasm2.loads(text, custom_instructions=qasm2.LEGACY_CUSTOM_INSTRUCTIONS)


def _has_conditions(circuit):
    return any(r.kind == "conditioned" or (r.sub is not None and _has_conditions(r.sub)) for r in circuit)


def _clbits_used(circuit):
    used = circuit.n_clbits
    for record in circuit:
        if record.kind in ("measure", "readout_error"):
            used = max(used, record.clbit + 1)
        elif record.kind == "conditioned" and len(record.params) > 1:
            used = max(used, 1 + max(int(bit) for bit in record.params[1:]))
        if record.sub is not None:
            used = max(used, _clbits_used(record.sub))
    return used


def _copy_record(target, record):
    """Adds to `target` a record equal to `record` (any kind but conditioned)."""
    kind, qubits = record.kind, list(record.qubits)
    if kind == "measure":
        target.measure(qubits[0], record.clbit)
    elif kind == "reset":
        target.reset(qubits[0])
    elif kind == "barrier":
        target.barrier(qubits, record.label)
    elif kind == "probe":
        target.probe(record.label)
    elif kind == "block":
        target.append(record.sub, qubits, record.label)
    elif kind == "noise":
        target.noise(record.channel, qubits)
    elif kind == "readout_error":
        target.readout_error(_vornpy.ReadoutError(*record.params), qubits[0], record.clbit)
    else:
        getattr(target, kind)(*qubits, *record.params)


# Vorn kind -> the Qiskit gate class of the same matrix, for gates whose angles depend on parameters
# (the text cannot hold those).
_SYMBOLIC_GATES = {
    "rx": "RXGate",
    "ry": "RYGate",
    "rz": "RZGate",
    "u": "UGate",
    "crx": "CRXGate",
    "cry": "CRYGate",
    "crz": "CRZGate",
    "cu": "CU3Gate",
    "cp": "CPhaseGate",
    "rxx": "RXXGate",
    "rzz": "RZZGate",
    "cu4": "CUGate",
}


def _symbolic(record):
    return any(isinstance(angle, _vornpy.AngleExpr) for angle in record.angles)


def _qiskit_angle(angle, symbols):
    """A number, or the Qiskit expression of an AngleExpr over one Qiskit Parameter per Vorn one."""
    if not isinstance(angle, _vornpy.AngleExpr):
        return angle
    from qiskit.circuit import Parameter

    value = angle.constant
    for parameter, coefficient in angle.terms:
        if parameter not in symbols:
            symbols[parameter] = Parameter(parameter.name)
        value = coefficient * symbols[parameter] + value
    return value


def _write_symbolic(target, record, qubits, symbols):
    from qiskit.circuit import library

    gate = getattr(library, _SYMBOLIC_GATES[record.kind])(*(_qiskit_angle(a, symbols) for a in record.angles))
    target.append(gate, [qubits[q] for q in record.qubits])


def _write(target, circuit, qubits, symbols=None):
    """Appends `circuit` to the QuantumCircuit `target`, circuit qubit j on target qubit qubits[j]
    and classical bit k on target.clbits[k]; `symbols` maps Vorn parameters to Qiskit ones."""
    run = None
    symbols = {} if symbols is None else symbols

    def flush():
        if run is not None:
            part = from_text(run)
            target.compose(part, qubits=qubits, clbits=target.clbits[: part.num_clbits], inplace=True)

    for record in circuit:
        if record.kind not in ("conditioned", "block") and _symbolic(record):
            flush()
            run = None
            _write_symbolic(target, record, qubits, symbols)
        elif record.kind == "conditioned" or (
            record.kind == "block" and (_has_conditions(record.sub) or record.sub.parameters)
        ):
            flush()
            run = None
            placed = [qubits[q] for q in record.qubits]
            if record.kind == "block":
                _write(target, record.sub, placed, symbols)
            else:
                _write_conditioned(target, record, placed, symbols)
        else:
            if run is None:
                run = _vornpy.Circuit(circuit.n_qubits)
            _copy_record(run, record)
    flush()


def _write_conditioned(target, record, qubits, symbols):
    from qiskit import QuantumCircuit
    from qiskit.circuit import IfElseOp

    value, bits = int(record.params[0]), [int(bit) for bit in record.params[1:]]
    if not bits:  # a condition on no bits always holds
        _write(target, record.sub, qubits, symbols)
        return
    body = QuantumCircuit(qubits, target.clbits)
    _write(body, record.sub, qubits, symbols)
    target.append(IfElseOp(qiskit_condition(target, bits, value), body), qubits, target.clbits)


def write_circuit(circuit):
    """The QuantumCircuit of a Vorn circuit; classical bit k is its clbits[k]."""
    if not _has_conditions(circuit) and not circuit.parameters:
        return from_text(circuit)
    from qiskit import QuantumCircuit

    qc = QuantumCircuit(circuit.n_qubits, _clbits_used(circuit))
    _write(qc, circuit, list(qc.qubits))
    return qc
