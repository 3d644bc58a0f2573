"""Where a PUB's parameter array meets Vorn: the sampler's shots and the estimator's values for
every setting.

This is the one place the Qiskit primitives run a parameter array. Today each setting is bound in
Qiskit, converted and simulated on its own; Vorn's native sweep over its own parameters replaces
these loops, converting the circuit once.
"""

import numpy as np

import _vornpy

from .qiskit_interop import from_qiskit


def bound_circuits(circuit, bindings, drop_final_measurements=False):
    """The Vorn circuit of every setting, in the order of ``np.ndindex(*bindings.shape)``."""
    for qc in bindings.bind_all(circuit).reshape(-1):
        if drop_final_measurements:
            qc = qc.remove_final_measurements(inplace=False)
        yield from_qiskit(qc)


def sweep_samples(circuit, bindings, shots, seeds):
    """Shots of every setting, as a uint8 array of shape bindings.shape + (shots, num_clbits),
    column b being classical bit b; setting k draws from ``seeds[k]``."""
    out = np.zeros((max(1, bindings.size), shots, circuit.num_clbits), dtype=np.uint8)
    for k, vorn_circuit in enumerate(bound_circuits(circuit, bindings)):
        out[k] = _vornpy.simulate(vorn_circuit).samples(shots, int(seeds[k]))
    return out.reshape(bindings.shape + (shots, circuit.num_clbits))


def sweep_expvals(circuit, bindings, hamiltonians):
    """Exact expectation values, an array of shape (settings, observables)."""
    out = np.zeros((max(1, bindings.size), len(hamiltonians)))
    for k, vorn_circuit in enumerate(bound_circuits(circuit, bindings, drop_final_measurements=True)):
        simulation = _vornpy.simulate(vorn_circuit)
        for j, hamiltonian in enumerate(hamiltonians):
            out[k, j] = simulation.expval(hamiltonian)
    return out
