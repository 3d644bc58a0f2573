"""Vorn as a Cirq simulator: ``vorn.cirq.Simulator`` in place of ``cirq.Simulator()``.

    import vorn.cirq
    simulator = vorn.cirq.Simulator()       # instead of cirq.Simulator()

It samples (``run``, ``run_sweep``), gives final states (``simulate``, ``simulate_sweep``),
expectation values (``simulate_expectation_values_sweep``) and amplitudes
(``compute_amplitudes_sweep``), following Cirq's qubit order: the first qubit of the order is the
most significant bit of a state's index and of an amplitude's bit string. Cirq is imported with this
module, so a missing Cirq raises ``ImportError`` naming the package at ``import vorn.cirq``.
"""

try:
    import cirq
except ImportError as error:
    raise ImportError("vorn.cirq needs Cirq: pip install cirq-core") from error

import numpy as np  # noqa: E402

import _vornpy  # noqa: E402

from ._cirq_reading import read_circuit  # noqa: E402
from ._cirq_sweeps import symbolic_reading  # noqa: E402

__all__ = ["Simulator"]


def _resolved(program, resolver):
    return cirq.resolve_parameters(program, resolver)


def _initial_vector(initial_state, n_qubits):
    if initial_state is None or isinstance(initial_state, (int, np.integer)):
        vector = np.zeros(2**n_qubits, dtype=complex)
        vector[int(initial_state or 0)] = 1.0
        return vector
    return cirq.to_valid_state_vector(initial_state, n_qubits, dtype=np.complex128).astype(complex)


def _without_measurements(program):
    return cirq.drop_terminal_measurements(program)


def _collapse(vector, n, qubits, rng):
    """One outcome of measuring Vorn ``qubits`` of a state vector in place, as Cirq draws it."""
    indices = np.arange(vector.size)
    probabilities = np.abs(vector) ** 2
    outcome_of = np.zeros(vector.size, dtype=np.int64)
    for k, qubit in enumerate(qubits):
        outcome_of |= ((indices >> qubit) & 1) << k
    weights = np.bincount(outcome_of, weights=probabilities, minlength=2 ** len(qubits))
    outcome = int(rng.choice(weights.size, p=weights / weights.sum()))
    vector[outcome_of != outcome] = 0.0
    vector /= np.sqrt(weights[outcome])
    return [(outcome >> k) & 1 for k in range(len(qubits))]


class Simulator(
    cirq.SimulatesSamples,
    cirq.SimulatesFinalState,
    cirq.SimulatesExpectationValues,
    cirq.SimulatesAmplitudes,
):
    """Cirq's simulator interfaces on Vorn's native simulators.

    ``seed`` (an integer, a NumPy ``Generator`` or None) seeds the shots and the outcomes of
    measurements met while simulating a final state. ``method`` and ``fusion`` are Vorn's (see
    ``vorn.simulate``). ``precision`` ('double', the default, or 'single', as for ``vorn.simulate``)
    is the element type of the state vectors Vorn runs from the zero state (final states, shots and
    sweeps); final states are then ``complex64``, as ``cirq.Simulator(dtype=np.complex64)`` gives
    them. A given initial state, and the gates between mid-circuit measurements, evolve in double
    precision.
    """

    def __init__(self, *, seed=None, method="auto", fusion="wide", precision="double"):
        self._rng = seed if isinstance(seed, np.random.Generator) else np.random.default_rng(seed)
        self._method = method
        self._fusion = fusion
        self._precision = precision

    def _simulate(self, circuit):
        return _vornpy.simulate(circuit, method=self._method, fusion=self._fusion, precision=self._precision)

    def _dtype(self):
        return np.complex64 if self._precision == "single" else np.complex128

    # Sampling.

    def _run(self, circuit, param_resolver, repetitions):
        resolved = _resolved(circuit, param_resolver)
        qubits = sorted(resolved.all_qubits())
        reading = read_circuit(resolved, qubits)
        records = {}
        if reading.measurements and repetitions > 0:
            simulation = self._simulate(reading.circuit)
            shots = simulation.samples(repetitions, int(self._rng.integers(2**32)))
            for key, clbits, mask in reading.measurements:
                bits = shots[:, clbits] ^ np.asarray(mask, dtype=np.uint8)
                records.setdefault(str(key), []).append(bits)
        elif reading.measurements:
            for key, clbits, _ in reading.measurements:
                records.setdefault(str(key), []).append(np.zeros((0, len(clbits)), dtype=np.uint8))
        return {key: np.stack(parts, axis=1).astype(np.int8) for key, parts in records.items()}

    def run_sweep_iter(self, program, params, repetitions=1):
        """Results of each setting of ``params``. A circuit over symbols is read once with Vorn
        parameters and bound at each setting; settings draw in order from the simulator's seed,
        as when each is resolved and run on its own."""
        resolvers = list(cirq.to_resolvers(params))
        qubits = sorted(program.all_qubits())
        symbolic = symbolic_reading(program, qubits) if len(resolvers) > 1 and repetitions > 0 else None
        if symbolic is None or not symbolic.measurements:
            yield from super().run_sweep_iter(program, resolvers, repetitions)
            return
        for resolver, values in zip(resolvers, symbolic.values(resolvers)):
            bound = symbolic.circuit.assign([float(v) for v in values])
            simulation = self._simulate(bound)
            shots = simulation.samples(repetitions, int(self._rng.integers(2**32)))
            records = {}
            for key, clbits, mask in symbolic.measurements:
                bits = shots[:, clbits] ^ np.asarray(mask, dtype=np.uint8)
                records.setdefault(str(key), []).append(bits)
            records = {key: np.stack(parts, axis=1).astype(np.int8) for key, parts in records.items()}
            yield cirq.ResultDict(params=resolver, records=records)

    # Final states.

    def _final_vector(self, program, qubits, initial_state):
        """The final state vector (Cirq's order) and the measurement results met on the way."""
        n = len(qubits)
        reading = read_circuit(program, qubits)
        if reading.noisy:
            raise ValueError(
                "vorn.cirq: a final state of a circuit with noise channels is not supported; sample it"
            )
        vector = _initial_vector(initial_state, n)
        measurements = {}
        if not reading.measurements and not any(r.kind == "reset" for r in reading.circuit):
            if initial_state is None or (isinstance(initial_state, (int, np.integer)) and initial_state == 0):
                state = self._zero_run(reading.circuit)
            else:
                state = _vornpy.State.from_numpy(vector).evolve(reading.circuit)
            return np.asarray(state) * reading.phase, measurements
        return self._stepped_vector(reading, vector, measurements)

    def _zero_run(self, circuit):
        """The final state from the zero state, in the simulator's precision."""
        if self._precision == "double":
            return _vornpy.run(circuit, self._fusion)
        return _vornpy.simulate(
            circuit, method="statevector", fusion=self._fusion, precision=self._precision
        ).state

    def _stepped_vector(self, reading, vector, measurements):
        """Gates in native runs between measurements and resets, which are drawn here."""
        n = reading.circuit.n_qubits
        measured = {
            clbit: (key, position)
            for key, clbits, _ in reading.measurements
            for position, clbit in enumerate(clbits)
        }
        masks = {str(key): mask for key, _, mask in reading.measurements}
        segment = _vornpy.Circuit(n)

        def flush(vector):
            if len(segment) == 0:
                return vector
            return np.array(_vornpy.State.from_numpy(vector).evolve(segment))

        for record in reading.circuit:
            if record.kind in ("measure", "reset"):
                vector = flush(vector)
                segment = _vornpy.Circuit(n)
                bit = _collapse(vector, n, list(record.qubits), self._rng)[0]
                if record.kind == "reset":
                    if bit:
                        flipped = _vornpy.Circuit(n)
                        flipped.x(record.qubits[0])
                        vector = np.array(_vornpy.State.from_numpy(vector).evolve(flipped))
                    continue
                key, position = measured[record.clbit]
                values = measurements.setdefault(str(key), [])
                values.append(bit ^ masks[str(key)][position])
            else:
                _copy_record(segment, record)
        vector = flush(vector)
        return vector * reading.phase, {key: np.array(v, dtype=np.uint8) for key, v in measurements.items()}

    def simulate_sweep_iter(self, program, params, qubit_order=cirq.QubitOrder.DEFAULT, initial_state=None):
        qubits = cirq.QubitOrder.as_qubit_order(qubit_order).order_for(program.all_qubits())
        for resolver in cirq.to_resolvers(params):
            vector, measurements = self._final_vector(_resolved(program, resolver), qubits, initial_state)
            dtype = self._dtype()
            state = cirq.StateVectorSimulationState(
                qubits=qubits, initial_state=vector.astype(dtype), dtype=dtype
            )
            yield cirq.StateVectorTrialResult(resolver, measurements, state)

    # Expectation values and amplitudes.

    def _sweep_expvals(self, program, observables, resolvers, qubits, initial_state):
        """Expectation values of every observable at every setting: one native sweep where the
        circuit's symbols stand as Vorn parameters, else each setting resolved and simulated."""
        hamiltonians = [_hamiltonian(observable, qubits) for observable in observables]
        resolvers = list(resolvers)
        fresh = initial_state is None or (isinstance(initial_state, (int, np.integer)) and initial_state == 0)
        symbolic = symbolic_reading(program, qubits) if fresh and len(resolvers) > 1 else None
        if symbolic is not None and not symbolic.measurements:
            if not any(r.kind == "reset" for r in symbolic.circuit):
                real = [
                    [(complex(c).real, p) for c, p in h] or [(0.0, "I" * len(qubits))] for h in hamiltonians
                ]
                table = _vornpy.expval_sweep(
                    symbolic.circuit, real, symbolic.values(resolvers), self._fusion, self._precision
                )
                yield from (list(row) for row in table)
                return
        for resolver in resolvers:
            vector, _ = self._final_vector(_resolved(program, resolver), qubits, initial_state)
            state = _vornpy.State.from_numpy(np.ascontiguousarray(vector))
            yield [_vornpy.expval(state, h) if h else 0.0 for h in hamiltonians]

    def simulate_expectation_values_sweep_iter(
        self,
        program,
        observables,
        params,
        qubit_order=cirq.QubitOrder.DEFAULT,
        initial_state=None,
        permit_terminal_measurements=False,
    ):
        if not permit_terminal_measurements and program.are_any_measurements_terminal():
            raise ValueError(
                "Provided circuit has terminal measurements, which may skew expectation values. If "
                "this is intentional, set permit_terminal_measurements=True."
            )
        if isinstance(observables, (cirq.PauliString, cirq.PauliSum)):
            observables = [observables]
        observables = [cirq.PauliSum.wrap(observable) for observable in observables]
        program = _without_measurements(program)
        qubits = cirq.QubitOrder.as_qubit_order(qubit_order).order_for(
            set(program.all_qubits()).union(*(o.qubits for o in observables))
        )
        yield from self._sweep_expvals(program, observables, cirq.to_resolvers(params), qubits, initial_state)

    def compute_amplitudes_sweep_iter(self, program, bitstrings, params, qubit_order=cirq.QubitOrder.DEFAULT):
        qubits = cirq.QubitOrder.as_qubit_order(qubit_order).order_for(program.all_qubits())
        program = _without_measurements(program)
        for resolver in cirq.to_resolvers(params):
            vector, _ = self._final_vector(_resolved(program, resolver), qubits, None)
            yield [complex(vector[int(b)]) for b in bitstrings]


def _hamiltonian(observable, qubits):
    """A Vorn Hamiltonian of a ``cirq.PauliSum``: qubit i of the order is the i-th character of each
    Pauli string (Vorn's qubit n - 1 - i, counted from the right)."""
    position = {qubit: i for i, qubit in enumerate(qubits)}
    terms = []
    for term in observable:
        letters = ["I"] * len(qubits)
        for qubit, pauli in term.items():
            letters[position[qubit]] = str(pauli)
        terms.append((complex(term.coefficient), "".join(letters)))
    return terms


def _copy_record(segment, record):
    """Appends a gate or noise record to ``segment`` as it stands."""
    if record.kind == "block":
        segment.append(record.sub, list(record.qubits), record.label)
    elif record.kind == "barrier":
        return
    else:
        getattr(segment, record.kind)(*record.qubits, *record.params)
