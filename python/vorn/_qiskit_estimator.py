"""``VornEstimatorV2``: Qiskit's ``BaseEstimatorV2`` on Vorn.

Each setting of a PUB's parameters is simulated once and every observable broadcast against it is
read from that one simulation. With a precision of 0 the values are exact (``stds`` 0); with a
positive precision each value is estimated from ceil(1 / precision^2) shots per measurement basis,
and ``stds`` is the standard error of that estimate.
"""

import math

import numpy as np
from qiskit.primitives import BaseEstimatorV2, DataBin, PrimitiveResult, PubResult
from qiskit.primitives.containers.estimator_pub import EstimatorPub
from qiskit.primitives.primitive_job import PrimitiveJob

import _vornpy

from ._qiskit_sweeps import bound_circuits, sweep_expvals


def _terms(observable):
    """A Vorn Hamiltonian (coefficient, Pauli string) of one ``ObservablesArray`` element."""
    return [(complex(coefficient), pauli) for pauli, coefficient in observable.items()]


def _basis_groups(terms):
    """Terms gathered so that each group is measured in one basis: per qubit, all the group's
    non-identity letters agree."""
    groups = []
    for coefficient, pauli in terms:
        for basis, members in groups:
            if all(a == "I" or b == "I" or a == b for a, b in zip(pauli, basis)):
                basis[:] = [b if a == "I" else a for a, b in zip(pauli, basis)]
                members.append((coefficient, pauli))
                break
        else:
            groups.append((list(pauli), [(coefficient, pauli)]))
    return groups


def _sampled_expval(circuit, terms, shots, rng):
    """(estimate, standard error) of a Hamiltonian from shots measured in each group's basis."""
    n = circuit.n_qubits
    value, variance = 0.0, 0.0
    for basis, members in _basis_groups(terms):
        measured = circuit.copy()
        clbits = {}
        for position, letter in enumerate(basis):
            qubit = n - 1 - position
            if letter == "I":
                continue
            if letter == "X":
                measured.h(qubit)
            elif letter == "Y":
                measured.sdg(qubit)
                measured.h(qubit)
            clbits[qubit] = measured.n_clbits
            measured.measure(qubit, measured.n_clbits)
        if not clbits:
            value += sum(c.real for c, _ in members)
            continue
        signs = 1 - 2 * _vornpy.simulate(measured).samples(shots, int(rng.integers(2**32))).astype(np.int64)
        per_shot = np.zeros(shots)
        for coefficient, pauli in members:
            parity = np.ones(shots, dtype=np.int64)
            for position, letter in enumerate(pauli):
                if letter != "I":
                    parity *= signs[:, clbits[n - 1 - position]]
            per_shot += coefficient.real * parity
        value += per_shot.mean()
        variance += per_shot.var() / shots
    return value, math.sqrt(variance)


class VornEstimatorV2(BaseEstimatorV2):
    """Estimates PUBs ``(circuit, observables, parameter_values, precision)`` on Vorn.

    ``default_precision`` 0 (the default) gives exact values; a positive precision samples
    ceil(1 / precision^2) shots per measurement basis, drawn from ``seed``.
    """

    def __init__(self, *, default_precision=0.0, seed=None):
        self._default_precision = default_precision
        self._seed = seed

    @property
    def default_precision(self):
        return self._default_precision

    @property
    def seed(self):
        return self._seed

    def run(self, pubs, *, precision=None):
        if precision is None:
            precision = self._default_precision
        coerced = [EstimatorPub.coerce(pub, precision) for pub in pubs]
        job = PrimitiveJob(self._run, coerced)
        job._submit()
        return job

    def _run(self, pubs):
        rng = np.random.default_rng(self._seed)
        return PrimitiveResult([self._run_pub(pub, rng) for pub in pubs], metadata={"version": 2})

    def _run_pub(self, pub, rng):
        bindings, observables = pub.parameter_values, pub.observables
        settings = np.arange(max(1, bindings.size)).reshape(bindings.shape)
        # One Hamiltonian per observable element; the broadcast picks (setting, observable) pairs.
        hamiltonians = [_terms(observables[index]) for index in np.ndindex(*observables.shape)]
        kinds = np.arange(len(hamiltonians)).reshape(observables.shape)
        setting_of, kind_of = np.broadcast_arrays(settings, kinds)
        stds = np.zeros(setting_of.shape)
        if pub.precision == 0:
            table = sweep_expvals(pub.circuit, bindings, hamiltonians)
            evs = table[setting_of, kind_of]
        else:
            shots = math.ceil(1.0 / pub.precision**2)
            evs = np.zeros(setting_of.shape)
            circuits = list(bound_circuits(pub.circuit, bindings, drop_final_measurements=True))
            for index in np.ndindex(*setting_of.shape):
                evs[index], stds[index] = _sampled_expval(
                    circuits[setting_of[index]], hamiltonians[kind_of[index]], shots, rng
                )
        data = DataBin(evs=evs, stds=stds, shape=evs.shape)
        metadata = {"target_precision": pub.precision, "circuit_metadata": pub.circuit.metadata}
        return PubResult(data, metadata=metadata)
