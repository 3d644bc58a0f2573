# Generated from the built module by scripts/stubs.sh; do not edit.
"""
Vorn: a quantum computing library
"""

from __future__ import annotations
import _vornpy as _vornpy
from _vornpy import AngleExpr as AngleExpr
from _vornpy import Channel as Channel
from _vornpy import Circuit as Circuit
from _vornpy import CompiledCircuit as CompiledCircuit
from _vornpy import DistributedState as DistributedState
from _vornpy import Instruction as Instruction
from _vornpy import NoiseModel as NoiseModel
from _vornpy import Parameter as Parameter
from _vornpy import ParameterVector as ParameterVector
from _vornpy import ProbeRun as ProbeRun
from _vornpy import ReadoutError as ReadoutError
from _vornpy import Simulation as Simulation
from _vornpy import State as State
from _vornpy import chosen_method as chosen_method
from _vornpy import compile as compile
from _vornpy import counts as counts
from _vornpy import counts_sweep as counts_sweep
from _vornpy import expval as expval
from _vornpy import expval_sweep as expval_sweep
from _vornpy import from_qasm as from_qasm
from _vornpy import gate_catalog as gate_catalog
from _vornpy import gate_matrix as gate_matrix
from _vornpy import is_clifford as is_clifford
from _vornpy import measure as measure
from _vornpy import num_threads as num_threads
from _vornpy import run as run
from _vornpy import run_with_probes as run_with_probes
from _vornpy import sample as sample
from _vornpy import set_num_threads as set_num_threads
from _vornpy import simulate as simulate
from _vornpy import to_qasm as to_qasm
from _vornpy import vjp as vjp
from _vornpy import with_noise as with_noise
from vorn.gradients import gradient as gradient
from vorn.native_build import get_cmake_dir as get_cmake_dir
from vorn.native_build import get_include as get_include
from vorn.native_build import get_pkgconfig_dir as get_pkgconfig_dir
from vorn.plot import plot_counts as plot_counts
from vorn.plot import plot_probabilities as plot_probabilities
from vorn.qasm_files import read_qasm_file as read_qasm_file
from vorn.qiskit_interop import from_qiskit as from_qiskit
from vorn.qiskit_interop import to_aer_noise_model as to_aer_noise_model
from vorn.qiskit_interop import to_qiskit as to_qiskit
from . import native_build as native_build
from . import codes as codes
from . import display as display
from . import gradients as gradients
from . import plot as plot
from . import qasm_files as qasm_files
from . import _qiskit_conditions as _qiskit_conditions
from . import _qiskit_reading as _qiskit_reading
from . import _qiskit_writing as _qiskit_writing
from . import qiskit_interop as qiskit_interop
from . import cirq as cirq
from . import pennylane as pennylane
from . import qiskit as qiskit

__all__: list = [
    "State",
    "Circuit",
    "run",
    "set_num_threads",
    "num_threads",
    "expval",
    "is_clifford",
    "chosen_method",
    "ProbeRun",
    "run_with_probes",
    "from_qasm",
    "to_qasm",
    "measure",
    "sample",
]
__version__: str = "0.1.0"
_display = display
