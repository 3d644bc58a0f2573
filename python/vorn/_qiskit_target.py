"""The ``Target`` a ``VornBackend`` offers the transpiler, and how wide it is.

Every instruction is global (no coupling map, no per-qubit properties), so ``transpile`` keeps the
circuit's own qubits and only rewrites gates Vorn has no kind for. The gates are those
``from_qiskit`` maps onto a Vorn kind of the same matrix: a transpiled circuit then holds no block,
and runs on the fastest kernels. The width is what the method can hold, not a fixed cap.
"""

import math
import os

from ._qiskit_reading import _GATES

# Wide enough for any circuit a tableau can hold in memory; the transpiler only reads the number.
_STABILIZER_QUBITS = 100_000
_DENSITY_MATRIX_QUBITS = 12


def available_memory():
    """Bytes of physical memory, as the operating system reports it."""
    try:
        return os.sysconf("SC_PAGE_SIZE") * os.sysconf("SC_PHYS_PAGES")
    except (ValueError, OSError):
        return 2**34


def max_qubits(method):
    """How many qubits a circuit may have on this method: a state vector of 16-byte amplitudes that
    fits in memory, the density-matrix method's own limit, or the tableau's (Pauli frames run beside
    a tableau)."""
    if method in ("stabilizer", "frames"):
        return _STABILIZER_QUBITS
    if method == "density_matrix":
        return _DENSITY_MATRIX_QUBITS
    return max(1, int(math.log2(available_memory() / 16)))


def gate_names():
    """The Qiskit standard gate names that map onto a Vorn kind."""
    from qiskit.circuit.library import get_standard_gate_name_mapping

    standard = get_standard_gate_name_mapping()
    return [name for name in _GATES if name in standard]


def build_target(num_qubits, description):
    from qiskit.circuit import Barrier, Delay, IfElseOp, Measure, Parameter, Reset
    from qiskit.circuit.library import get_standard_gate_name_mapping
    from qiskit.transpiler import Target

    standard = get_standard_gate_name_mapping()
    target = Target(description=description, num_qubits=num_qubits)
    for name in gate_names():
        target.add_instruction(standard[name], name=name)
    target.add_instruction(Measure(), name="measure")
    target.add_instruction(Reset(), name="reset")
    target.add_instruction(Delay(Parameter("t")), name="delay")
    target.add_instruction(Barrier, name="barrier")
    target.add_instruction(IfElseOp, name="if_else")
    return target
