"""Vorn as a Qiskit back end and as Qiskit's V2 primitives.

``VornBackend`` is a ``BackendV2``: ``transpile(qc, VornBackend())`` needs no other argument and
``backend.run(circuits, shots=...)`` returns a job whose result holds counts and per-shot memory in
Qiskit's bit order. ``VornSamplerV2`` and ``VornEstimatorV2`` answer Qiskit's PUBs. Swapping Vorn in
for Aer is one line::

    from vorn.qiskit import VornBackend
    backend = VornBackend()            # instead of AerSimulator()

Qiskit is imported with this module, so a missing Qiskit raises ``ImportError`` naming the package
at ``import vorn.qiskit``.
"""

try:
    import qiskit  # noqa: F401
except ImportError as error:
    raise ImportError("vorn.qiskit needs Qiskit: pip install qiskit") from error

from ._qiskit_backend import VornBackend, VornJob  # noqa: E402
from ._qiskit_estimator import VornEstimatorV2  # noqa: E402
from ._qiskit_sampler import VornSamplerV2  # noqa: E402

__all__ = ["VornBackend", "VornJob", "VornSamplerV2", "VornEstimatorV2"]
