"""Vorn as a PennyLane device: ``qml.device("vorn.qubit", wires=...)``.

    dev = qml.device("vorn.qubit", wires=4)        # instead of "default.qubit" or "lightning.qubit"

The device is registered by the package's entry point, so installing Vorn is all it takes. It runs
on PennyLane's device API (``qml.devices.Device``): expectation values, variances, probabilities,
states and density matrices analytically, and samples and counts (and the rest, estimated) with
shots; the noise channels both libraries have, through Vorn's density-matrix method analytically
and shot by shot with shots; mid-circuit measurements as PennyLane defers them. The device's own
derivative (``diff_method="adjoint"`` or ``"device"``) is Vorn's adjoint method for analytic
expectation values of Pauli sums; with shots, gradients are PennyLane's parameter shift. PennyLane
is imported with this module, so a missing PennyLane raises ``ImportError`` naming the package.
"""

try:
    import pennylane as qml
except ImportError as error:
    raise ImportError("vorn.pennylane needs PennyLane: pip install pennylane") from error

from ._pennylane_device import VornQubit  # noqa: E402

__all__ = ["VornQubit"]
del qml
