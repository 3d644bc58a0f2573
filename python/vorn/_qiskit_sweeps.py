"""Where a PUB's parameter array meets Vorn: the sampler's shots and the estimator's values for
every setting.

This is the one place the Qiskit primitives run a parameter array. The circuit is converted once,
its Qiskit parameters kept as Vorn parameters; exact expectation values then come from one native
sweep over every setting, and samples from the converted circuit bound at each setting. A circuit
whose angles are not affine in its parameters (``sin(theta)``, ``theta * phi``) cannot be kept
symbolic: each of its settings is bound in Qiskit and converted on its own instead.
"""

import numpy as np

import _vornpy

from .qiskit_interop import from_qiskit


def _symbolic(circuit):
    """The Vorn circuit with the Qiskit circuit's parameters kept, or None where an angle is not
    affine in them."""
    try:
        return from_qiskit(circuit, keep_parameters=True)
    except ValueError:
        if not circuit.parameters:
            raise
        return None


def _settings(vorn_circuit, bindings):
    """The values of every setting as an array (settings, parameters) in ``vorn_circuit.parameters``
    order, settings in the order of ``np.ndindex(*bindings.shape)``."""
    names = [p.name for p in vorn_circuit.parameters]
    count = max(1, bindings.size)
    if not names:
        return np.zeros((count, 0))
    return np.asarray(bindings.as_array(names), dtype=float).reshape(count, len(names))


def bound_circuits(circuit, bindings, drop_final_measurements=False):
    """The Vorn circuit of every setting, in the order of ``np.ndindex(*bindings.shape)``."""
    if drop_final_measurements:
        circuit = circuit.remove_final_measurements(inplace=False)
    symbolic = _symbolic(circuit)
    if symbolic is None:
        for qc in bindings.bind_all(circuit).reshape(-1):
            yield from_qiskit(qc)
        return
    for row in _settings(symbolic, bindings):
        yield symbolic.assign([float(v) for v in row]) if symbolic.parameters else symbolic


def sweep_samples(circuit, bindings, shots, seeds):
    """Shots of every setting, as a uint8 array of shape bindings.shape + (shots, num_clbits),
    column b being classical bit b; setting k draws from ``seeds[k]``."""
    out = np.zeros((max(1, bindings.size), shots, circuit.num_clbits), dtype=np.uint8)
    for k, vorn_circuit in enumerate(bound_circuits(circuit, bindings)):
        out[k] = _vornpy.simulate(vorn_circuit).samples(shots, int(seeds[k]))
    return out.reshape(bindings.shape + (shots, circuit.num_clbits))


def _real(hamiltonian):
    return [(complex(c).real, p) for c, p in hamiltonian]


def sweep_expvals(circuit, bindings, hamiltonians):
    """Exact expectation values, an array of shape (settings, observables)."""
    symbolic = _symbolic(circuit.remove_final_measurements(inplace=False))
    if symbolic is not None and hamiltonians:
        try:
            observables = [_real(h) for h in hamiltonians]
            return _vornpy.expval_sweep(symbolic, observables, _settings(symbolic, bindings))
        except ValueError:
            # Resets and conditions leave no single final state to sweep: each setting is simulated.
            pass
    out = np.zeros((max(1, bindings.size), len(hamiltonians)))
    for k, vorn_circuit in enumerate(bound_circuits(circuit, bindings, drop_final_measurements=True)):
        simulation = _vornpy.simulate(vorn_circuit)
        for j, hamiltonian in enumerate(hamiltonians):
            out[k, j] = simulation.expval(hamiltonian)
    return out
