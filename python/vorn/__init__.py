"""Vorn: a quantum computing library.

A thin re-export of the compiled ``_vornpy`` module, so that users write ``import vorn``.
"""

from vorn.native_build import get_cmake_dir, get_include, get_pkgconfig_dir  # noqa: F401
import _vornpy
from _vornpy import *  # noqa: F401,F403
from _vornpy import __version__  # noqa: F401

from . import codes  # noqa: F401
from . import display as _display
from .gradients import gradient  # noqa: F401
from .plot import plot_counts, plot_probabilities  # noqa: F401
from .qasm_files import read_qasm_file  # noqa: F401
from .qiskit_interop import from_qiskit, to_aer_noise_model, to_qiskit  # noqa: F401

__doc__ = _vornpy.__doc__
# The names a star import has always brought. Names added since (vorn.Instruction, vorn.simulate,
# the plots, the Qiskit conversions, ...) are reached as attributes of the package and are left out
# here, so that a star import never shadows more of the importer's names than it used to.
__all__ = [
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
_display.attach()
