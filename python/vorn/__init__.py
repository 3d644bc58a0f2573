"""Vorn: a quantum computing library.

A thin re-export of the compiled ``_vornpy`` module, so that users write ``import vorn``.
"""

from vorn.native_build import get_cmake_dir, get_include, get_pkgconfig_dir  # noqa: F401
import _vornpy
from _vornpy import *  # noqa: F401,F403

from . import display as _display
from .plot import plot_counts, plot_probabilities  # noqa: F401
from .qiskit_interop import from_qiskit, to_qiskit  # noqa: F401

__doc__ = _vornpy.__doc__
# `from vorn import *` keeps to the first release's names; the many-shot additions (Simulation,
# simulate, counts) and the pure-Python additions (plots, the Qiskit conversions) are reached as
# attributes of the package.
_NOT_STARRED = {"Simulation", "simulate", "counts"}
__all__ = [name for name in dir(_vornpy) if not name.startswith("_") and name not in _NOT_STARRED]
_display.attach()
