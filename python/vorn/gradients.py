"""Gradients of expectation values by a circuit's parameters (``vorn.gradient``).

The exact gradients (the adjoint method, and the parameter-shift rule on the exact state) are native.
Here the parameter-shift rule is also run where each expectation value is itself an estimate: from
``shots`` shots, or under a noise ``model`` (exactly, by the density matrix, when no shots are
given). Each angle that depends on parameters is shifted on its own, through a parameter of its own
that the native side adds (``_with_shift_parameters``), so shared parameters and affine expressions
add up by the chain rule, as in the exact rule.
"""

import math

import _vornpy

_FOUR_TERM = (
    (math.pi / 2, (math.sqrt(2) + 1) / (4 * math.sqrt(2))),
    (3 * math.pi / 2, -(math.sqrt(2) - 1) / (4 * math.sqrt(2))),
)
_TWO_TERM = ((math.pi / 2, 0.5),)


def gradient(
    circuit, observable, values, method="adjoint", shots=None, seed=None, noise=None, precision="double"
):
    """gradient(circuit, observable, values, method="adjoint", shots=None, seed=None, noise=None,
    precision="double")

    d<observable>/d(parameter) for every parameter of ``circuit``, in ``circuit.parameters`` order,
    at ``values`` (a dict by Parameter or name, or a sequence in that order). ``observable`` is a
    Pauli string or a Hamiltonian.

    - ``method="adjoint"`` (default): exact, one forward and one backward pass holding two states.
    - ``method="parameter_shift"``: each angle shifted on its own, by the two-term rule where the
      angle's generator has two eigenvalues (rotations, phases, rxx, rzz, and phi, lambda, gamma
      of u, cu, cu4) and by the four-term rule for the rotation angle of a controlled rotation
      (crx, cry, crz, theta of cu and cu4), whose generator has three.

    Without ``shots`` and ``noise`` the result is an array. With ``shots`` (each expectation value
    estimated from that many shots per Pauli term, seeded from ``seed``) or a noise model ``noise``
    (exact by the density matrix without ``shots``, by trajectories with them), only
    ``parameter_shift`` applies, and the result is ``(estimate, standard_error)``, two arrays; the
    standard error is zero for an exact noisy gradient.

    ``precision="single"`` runs the parameter-shift rule's states in single precision (expectation
    values summed in double; shots and trajectories as ``vorn.counts(..., precision="single")`` draws
    them; the exact noisy gradient's density matrix ignores it, as ``vorn.simulate`` does). The
    adjoint pass holds double-precision states and refuses it with ``ValueError``; any value other
    than ``"double"`` or ``"single"`` is refused as ``vorn.simulate`` refuses it.
    """
    if shots is None and noise is None:
        return _vornpy._gradient(circuit, observable, values, method, precision)
    if method != "parameter_shift":
        raise ValueError("gradient: shots and noise need method='parameter_shift'")
    return _estimated_gradient(circuit, observable, values, shots, seed, noise, precision)


def _terms(observable):
    if isinstance(observable, str):
        return [(1.0, observable)]
    if isinstance(observable, dict):
        return [(float(c), p) for p, c in observable.items()]
    if hasattr(observable, "to_list"):
        return [(float(complex(c).real), p) for p, c in observable.to_list()]
    return [(float(a), b) if isinstance(b, str) else (float(b), a) for a, b in observable]


def _estimated_gradient(circuit, observable, values, shots, seed, noise, precision):
    import numpy as np

    terms = _terms(observable)
    parameters = circuit.parameters
    if isinstance(values, dict):
        by_name = {(k if isinstance(k, str) else k.name): float(v) for k, v in values.items()}
        point = [by_name[p.name] for p in parameters]
    else:
        point = [float(v) for v in values]
    if len(point) != len(parameters):
        raise ValueError(f"gradient: expected {len(parameters)} values, got {len(point)}")
    shifted, shifts = _vornpy._with_shift_parameters(circuit)
    rng = np.random.default_rng(seed)
    base = {p: v for p, v in zip(parameters, point)}
    zero = {shift: 0.0 for shift, _, _ in shifts}
    estimate = np.zeros(len(parameters))
    variance = np.zeros(len(parameters))
    for shift, rule, coefficients in shifts:
        d, var = 0.0, 0.0
        for step, weight in _FOUR_TERM if rule == "four_term" else _TWO_TERM:
            for sign in (1.0, -1.0):
                bound = shifted.assign({**base, **zero, shift: sign * step})
                mean, v = _expectation(bound, terms, shots, rng, noise, precision)
                d += sign * weight * mean
                var += weight * weight * v
        for index, coefficient in coefficients:
            estimate[index] += coefficient * d
            variance[index] += coefficient * coefficient * var
    return estimate, np.sqrt(variance)


def _expectation(bound, terms, shots, rng, noise, precision):
    """<H> of a bound circuit and the variance of that number: exact under noise without shots."""
    if shots is None:
        simulation = _vornpy.simulate(bound, method="density_matrix", noise=noise, precision=precision)
        return sum(c * simulation.expval(p) for c, p in terms), 0.0
    mean, variance = 0.0, 0.0
    for coefficient, pauli in terms:
        support = [q for q, c in enumerate(reversed(pauli.upper())) if c != "I"]
        if not support:
            mean += coefficient
            continue
        measured = _vornpy.Circuit(bound.n_qubits, bound.name)
        measured.append(bound, list(range(bound.n_qubits)), "ansatz")
        first = bound.n_clbits
        for k, q in enumerate(support):
            letter = pauli.upper()[len(pauli) - 1 - q]
            if letter == "X":
                measured.h(q)
            elif letter == "Y":
                measured.sdg(q)
                measured.h(q)
            measured.measure(q, first + k)
        counts = _vornpy.counts(
            measured, shots, seed=int(rng.integers(2**32)), noise=noise, precision=precision
        )
        total = 0
        for key, count in counts.items():
            parity = sum(key[len(key) - 1 - (first + k)] == "1" for k in range(len(support))) & 1
            total += -count if parity else count
        m = total / shots
        mean += coefficient * m
        variance += coefficient * coefficient * max(1.0 - m * m, 0.0) / shots
    return mean, variance
