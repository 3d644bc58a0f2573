"""A Qiskit ``QuantumCircuit`` read as a Vorn ``Circuit`` (``vorn.from_qiskit``).

The result must mean what the circuit meant in Qiskit, so nothing is dropped or approximated: an
instruction without an exact counterpart is refused with a message naming it. Standard gates map
onto the Vorn gate of the same matrix, any other gate onto a block of its definition (or, lacking
one, of its matrix), ``if_test``/``if_else`` onto conditioned operations, and global phases, of the
circuit and of ``GlobalPhaseGate``s, onto one exact phase block.
"""

import math

import _vornpy

from ._qiskit_conditions import read_condition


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


def _angle(value, name, symbols=None):
    """The angle as a number or, when ``symbols`` maps Qiskit parameters to Vorn ones (from_qiskit's
    keep_parameters), as an affine expression of them."""
    try:
        return float(value)
    except TypeError as error:
        if symbols is None:
            raise ValueError(
                f"from_qiskit: {name} has an unbound parameter {value}; bind it first"
            ) from error
        return _affine(value, name, symbols)


def _affine(value, name, symbols):
    """A Qiskit ParameterExpression as a Vorn AngleExpr: the constant is its value with every parameter
    at zero and each coefficient its derivative by that parameter, which must be a number (the
    expression is affine exactly when every derivative is). Terms go in the order of the parameters'
    names, so the result does not depend on the order Qiskit keeps them in."""
    parameters = sorted(value.parameters, key=lambda p: p.name)
    try:
        constant = float(value.bind({p: 0.0 for p in parameters}))
        coefficients = [float(value.gradient(p)) for p in parameters]
    except (TypeError, ValueError, ZeroDivisionError) as error:
        raise ValueError(
            f"from_qiskit: {name} has the angle {value}, which is not an affine expression of its parameters"
        ) from error
    expression = _vornpy.AngleExpr(constant)
    for parameter, coefficient in zip(parameters, coefficients):
        if parameter not in symbols:
            symbols[parameter] = _vornpy.Parameter(parameter.name)
        expression = expression + coefficient * symbols[parameter]
    return expression


def _unsupported_control_flow_message(op_name):
    return (
        f"from_qiskit: {op_name} is not supported (of Qiskit's control flow, Vorn reads if_test and if_else)"
    )


def _c_if_message(op_name):
    return (
        f"from_qiskit: {op_name} carries a c_if condition, which Vorn does not read: write it as an if_test"
    )


def _else_needs_one_bit_message(n_bits):
    return (
        f"from_qiskit: if_else with an else branch is read only on a condition of one bit, and this one "
        f"reads {n_bits}: the else branch would need the condition's negation, which no Vorn condition says"
    )


def _else_after_write_message(bit):
    return (
        f"from_qiskit: if_else: the if branch measures into classical bit {bit}, which the condition "
        "reads, so the else branch cannot be read as a second condition on it"
    )


def _is_dynamic(operation):
    """Whether the operation measures, resets or branches, itself or in its definition."""
    from qiskit.circuit import ControlFlowOp, Gate

    if operation.name in ("measure", "reset") or isinstance(operation, ControlFlowOp):
        return True
    if isinstance(operation, Gate):
        return False
    definition = getattr(operation, "definition", None)
    return definition is not None and any(_is_dynamic(i.operation) for i in definition.data)


def _definition(operation):
    """A circuit equal to the operation: its definition or, lacking one, a synthesis of its matrix
    (a permutation exactly, as swaps); None when it has neither."""
    from qiskit.circuit.library import PermutationGate, UnitaryGate
    from qiskit.exceptions import QiskitError

    definition = getattr(operation, "definition", None)
    if definition is not None:
        return definition
    if isinstance(operation, PermutationGate):
        from qiskit.synthesis import synth_permutation_basic

        return synth_permutation_basic(operation.pattern)
    try:
        return UnitaryGate(operation.to_matrix()).definition
    except (AttributeError, TypeError, QiskitError):
        return None


def _measured_bits(circuit):
    bits = set()
    for record in circuit:
        if record.kind == "measure":
            bits.add(record.clbit)
        elif record.sub is not None:
            bits |= _measured_bits(record.sub)
    return bits


class _Reader:
    """Reads one QuantumCircuit (the top one, a definition or a branch) into a new Circuit.
    ``clbit_index`` gives the index a classical bit of it has in the top circuit; measurements are
    refused inside definitions, whose blocks cannot widen the top circuit's classical register."""

    def __init__(self, qc, clbit_index, in_definition, symbols=None):
        self.qc = qc
        self.clbit_index = clbit_index
        self.in_definition = in_definition
        self.symbols = symbols  # Qiskit parameter -> Vorn Parameter, or None to refuse parameters

    def read(self, name):
        qc = self.qc
        circuit = _vornpy.Circuit(qc.num_qubits, name)
        # A global phase commutes with everything, so all of it goes in one block, placed before the
        # first measurement, reset or branch: after one, a gate on the measured qubit would make the
        # circuit need simulating shot by shot.
        phase = _angle(qc.global_phase, "the global phase")
        for instruction in qc.data:
            if instruction.operation.name == "global_phase":
                phase += _angle(instruction.operation.params[0], "global_phase")
        placed = False
        for instruction in qc.data:
            if not placed and _is_dynamic(instruction.operation):
                self._add_phase(circuit, phase)
                placed = True
            self._add(circuit, instruction)
        if not placed:
            self._add_phase(circuit, phase)
        return circuit

    @staticmethod
    def _add_phase(circuit, phase):
        if circuit.n_qubits > 0 and math.remainder(phase, 2 * math.pi) != 0.0:
            circuit.append(_global_phase_block(phase), [0], "global_phase")

    def _inner(self, instruction, block, in_definition):
        # The block's classical bit k is the instruction's k-th.
        outer = [self.clbit_index(bit) for bit in instruction.clbits]
        return _Reader(block, lambda bit: outer[block.find_bit(bit).index], in_definition, self.symbols)

    def _add(self, circuit, instruction):
        from qiskit.circuit import ControlFlowOp

        operation = instruction.operation
        qubits = [self.qc.find_bit(q).index for q in instruction.qubits]
        op_name = operation.name
        if op_name == "if_else":
            self._add_if_else(circuit, instruction, qubits)
        elif isinstance(operation, ControlFlowOp):
            raise ValueError(_unsupported_control_flow_message(op_name))
        elif getattr(operation, "condition", None) is not None:
            raise ValueError(_c_if_message(op_name))
        elif op_name == "measure":
            if self.in_definition:
                raise ValueError("from_qiskit: a measurement inside a gate definition is not supported")
            circuit.measure(qubits[0], self.clbit_index(instruction.clbits[0]))
        elif op_name == "reset":
            circuit.reset(qubits[0])
        elif op_name == "barrier":
            circuit.barrier(qubits, operation.label or "")
        elif op_name == "mcx" and len(qubits) in (4, 5):
            getattr(circuit, "c3x" if len(qubits) == 4 else "c4x")(*qubits)
        elif op_name in _GATES:
            method, angles = _GATES[op_name]
            params = [_angle(p, op_name, self.symbols) for p in operation.params]
            getattr(circuit, method)(*qubits, *angles(params))
        elif op_name in ("delay", "global_phase"):  # a phase is summed up by read()
            return
        else:
            definition = _definition(operation)
            if definition is None:
                raise ValueError(f"from_qiskit: {op_name} has no definition Vorn can simulate")
            sub = self._inner(instruction, definition, True).read(op_name)
            circuit.append(sub, qubits, op_name)

    def _add_if_else(self, circuit, instruction, qubits):
        operation = instruction.operation
        bits, value = read_condition("if_else", operation.condition, self.clbit_index)
        then_block = operation.blocks[0]
        else_block = operation.blocks[1] if len(operation.blocks) > 1 else None
        branches = [(value, self._inner(instruction, then_block, self.in_definition).read(""))]
        if else_block is not None and (else_block.data or else_block.global_phase != 0):
            # Exact only when the else branch runs precisely when the if branch did not: one bit,
            # which the if branch leaves as it found it.
            if len(bits) != 1:
                raise ValueError(_else_needs_one_bit_message(len(bits)))
            if bits[0] in _measured_bits(branches[0][1]):
                raise ValueError(_else_after_write_message(bits[0]))
            branches.append((1 - value, self._inner(instruction, else_block, self.in_definition).read("")))
        for branch_value, sub in branches:
            try:
                circuit.conditioned(bits, branch_value, sub, qubits)
            except ValueError as error:
                raise ValueError(f"from_qiskit: if_else: {error}") from error


def read_circuit(qc, keep_parameters=False):
    """The Vorn circuit of a QuantumCircuit; classical bit j is ``qc.clbits[j]``."""
    symbols = {} if keep_parameters else None
    return _Reader(qc, lambda bit: qc.find_bit(bit).index, False, symbols).read(qc.name or "")
