"""``VornQubit``: the ``vorn.qubit`` PennyLane device.

PennyLane's default preprocessing, driven by the capabilities below, decomposes a tape into the
native gate set, expands parameter broadcasting and defers mid-circuit measurements; the device
then runs each tape once in Vorn and lets PennyLane's measurement processes read the result: the
final state (analytic), the density matrix (analytic, with noise) or the samples (with shots).
Expectation values of Pauli sums are read natively from the state instead.
"""

from dataclasses import replace

import numpy as np
import pennylane as qml
from pennylane.devices import Device
from pennylane.devices.capabilities import DeviceCapabilities, ExecutionCondition, OperatorProperties
from pennylane.devices.modifiers import simulator_tracking, single_tape_support
from pennylane.devices.preprocess import device_resolve_dynamic_wires, validate_measurements
from pennylane.measurements import ExpectationMP, SampleMeasurement, StateMeasurement
from pennylane.transforms.core.compile_pipeline import CompilePipeline
from pennylane.wires import Wires

import _vornpy

from ._pennylane_gradients import DEVICE_METHODS, differentiable, jacobian, measured_exactly, vjp
from ._pennylane_reading import CHANNELS, OPERATIONS, STATE_PREPARATIONS, pauli_terms, read_operations

_ANALYTIC = [ExecutionCondition.ANALYTIC_MODE_ONLY]
_SHOTS = [ExecutionCondition.FINITE_SHOTS_ONLY]


def _capabilities():
    operations = {}
    for name in OPERATIONS:
        if name.startswith("Adjoint("):
            operations[name[len("Adjoint(") : -1]] = OperatorProperties(invertible=True, differentiable=True)
        elif name not in operations:
            operations[name] = OperatorProperties(differentiable=True)
    for name in [*CHANNELS, *STATE_PREPARATIONS, "GlobalPhase"]:
        operations[name] = OperatorProperties()
    observables = {
        name: OperatorProperties()
        for name in ("PauliX", "PauliY", "PauliZ", "Hadamard", "Identity", "Hermitian", "Projector")
    }
    observables.update({name: OperatorProperties() for name in ("Prod", "SProd", "Sum", "LinearCombination")})
    measurements = {
        "ExpectationMP": [],
        "VarianceMP": [],
        "ProbabilityMP": [],
        "StateMP": _ANALYTIC,
        "DensityMatrixMP": _ANALYTIC,
        "PurityMP": _ANALYTIC,
        "VnEntropyMP": _ANALYTIC,
        "MutualInfoMP": _ANALYTIC,
        "SampleMP": _SHOTS,
        "CountsMP": _SHOTS,
    }
    return DeviceCapabilities(
        operations=operations,
        observables=observables,
        measurement_processes=measurements,
        overlapping_observables=True,
        non_commuting_observables=True,
        initial_state_prep=True,
    )


@qml.transform
def _split_when_sampled(tape):
    """Tapes measured with shots are split into groups of qubit-wise commuting observables, each
    measured in one basis; analytic tapes read every observable from one state."""
    if not tape.shots or _one_basis(tape):
        return [tape], lambda results: results[0]
    # One tape per measurement, split further where a measurement's own terms do not commute.
    tapes, pieces = [], []
    for mp in tape.measurements:
        single = tape.copy(measurements=[mp])
        if _one_basis(single):
            parts, combine = [single], lambda results: results[0]
        else:
            parts, combine = qml.transforms.split_non_commuting(single, grouping_strategy="qwc")
        pieces.append((len(tapes), len(parts), combine))
        tapes.extend(parts)

    def gather(results):
        per_measurement = [combine(results[start : start + count]) for start, count, combine in pieces]
        if not tape.shots.has_partitioned_shots:
            return _single(per_measurement)
        return tuple(_single([r[k] for r in per_measurement]) for k in range(tape.shots.num_copies))

    return tapes, gather


def _one_basis(tape):
    """Whether every observable of the tape is measured in one basis already: Pauli words that
    agree on every wire, or observables on wires no other observable touches."""
    letters = {}
    for mp in tape.measurements:
        if mp.obs is None:
            # Samples, counts and probabilities read the computational basis.
            for wire in mp.wires or tape.wires:
                if letters.setdefault(wire, "Z") != "Z":
                    return False
            continue
        sentence = mp.obs.pauli_rep
        words = list(sentence) if sentence is not None else [None]
        for word in words:
            items = word.items() if word is not None else [(wire, mp.obs) for wire in mp.obs.wires]
            for wire, letter in items:
                if letters.setdefault(wire, letter) != letter:
                    return False
    return True


def _rotated(matrix, mp, wire_order):
    """A density matrix in the eigenbasis of the measurement's observable, where measurement
    processes read it."""
    if mp.obs is None:
        return matrix
    rotation = np.eye(matrix.shape[0], dtype=complex)
    for gate in mp.obs.diagonalizing_gates():
        rotation = qml.matrix(gate, wire_order=wire_order) @ rotation
    return rotation @ matrix @ rotation.conj().T


def _single(results):
    return results[0] if len(results) == 1 else tuple(results)


@simulator_tracking
@single_tape_support
class VornQubit(Device):
    """Vorn's state-vector, density-matrix and shot-by-shot simulators as a PennyLane device.

    Args:
        wires: the number of wires or their labels (any hashable labels), or None to take a
            tape's own wires.
        shots: None for analytic results, or a number of shots (or a shot vector).
        seed: an integer, a NumPy ``Generator``, or None for fresh draws.
        fusion: Vorn's gate fusion, 'wide' (default, as the frameworks' own simulators fuse) or
            'exact' (results fixed to the last bit); see ``vorn.run``.
        precision: 'double' (default) or 'single' (as for ``vorn.simulate``): the element type of
            the state vector Vorn runs from the zero state, for analytic results and samples alike.
            A prepared state evolves in double precision, the density matrix of a noisy tape is
            double, and the device's own derivatives (the adjoint method) run in double precision.
    """

    name = "vorn.qubit"
    capabilities = _capabilities()

    def __init__(self, wires=None, shots=None, seed=None, fusion="wide", precision="double"):
        super().__init__(wires=wires, shots=shots)
        self._rng = seed if isinstance(seed, np.random.Generator) else np.random.default_rng(seed)
        self._fusion = fusion
        self._precision = precision

    def preprocess_transforms(self, execution_config=None):
        """PennyLane's pipeline for these capabilities, with work wires that templates ask for
        mapped onto the device's free wires, any state measurement accepted analytically and any
        sample measurement with shots, and sampled tapes split by measurement basis."""
        program = CompilePipeline()
        for bound in super().preprocess_transforms(execution_config):
            name = bound.tape_transform.__name__
            if name == "validate_device_wires":
                program.add_transform(device_resolve_dynamic_wires, wires=self.wires, allow_resets=False)
            if name == "validate_measurements":
                program.add_transform(
                    validate_measurements,
                    analytic_measurements=lambda mp: isinstance(mp, StateMeasurement),
                    sample_measurements=lambda mp: isinstance(mp, SampleMeasurement),
                    name=self.name,
                )
            else:
                program.append(bound)
        program.add_transform(_split_when_sampled)
        return program

    def supports_derivatives(self, execution_config=None, circuit=None):
        """The device's own derivative, by Vorn's adjoint method, for analytic expectation values of
        Pauli sums; PennyLane's gradient transforms serve the rest (parameter shift with shots)."""
        if execution_config is None or execution_config.gradient_method not in DEVICE_METHODS:
            return False
        return circuit is None or measured_exactly(circuit)

    def setup_execution_config(self, config=None, circuit=None):
        """PennyLane's defaults, with the device's own derivative taken after execution where asked."""
        config = super().setup_execution_config(config, circuit)
        if config.gradient_method in DEVICE_METHODS:
            updates = {}
            if config.use_device_gradient is None:
                updates["use_device_gradient"] = True
            if config.grad_on_execution is None:
                updates["grad_on_execution"] = False
            config = replace(config, **updates)
        return config

    def supports_vjp(self, execution_config=None, circuit=None):
        return self.supports_derivatives(execution_config, circuit)

    def compute_derivatives(self, circuits, execution_config=None):
        return tuple(jacobian(tape, self._wire_order(tape)) for tape in self._checked(circuits))

    def compute_vjp(self, circuits, cotangents, execution_config=None):
        return tuple(
            vjp(tape, cotangent, self._wire_order(tape))
            for tape, cotangent in zip(self._checked(circuits), cotangents)
        )

    def _checked(self, circuits):
        for tape in circuits:
            if not differentiable(tape):
                raise qml.exceptions.DeviceError(
                    "vorn.qubit: the device differentiates analytic expectation values of Pauli sums "
                    "on noiseless gates; use diff_method='parameter-shift' for this circuit"
                )
        return circuits

    def execute(self, circuits, execution_config=None):
        return tuple(self._execute_tape(tape) for tape in circuits)

    def _wire_order(self, tape):
        return Wires(self.wires if self.wires is not None else tape.wires)

    def _execute_tape(self, tape):
        wire_order = self._wire_order(tape)
        if tape.shots:
            return self._sampled(tape, wire_order)
        return self._analytic(tape, wire_order)

    def _analytic(self, tape, wire_order):
        reading = read_operations(tape.operations, wire_order)
        if reading.noisy:
            if reading.initial is not None:
                raise ValueError("vorn.qubit: a prepared state together with noise channels is not supported")
            simulation = _vornpy.simulate(reading.circuit, method="density_matrix")
            matrix = simulation.density_matrix
            return _single(
                [
                    mp.process_density_matrix(_rotated(matrix, mp, wire_order), wire_order)
                    for mp in tape.measurements
                ]
            )
        state = self._final_state(reading)
        vector = np.asarray(state) * reading.phase
        results = []
        for mp in tape.measurements:
            terms = pauli_terms(mp.obs, wire_order) if isinstance(mp, ExpectationMP) and mp.obs else None
            if terms is not None:
                results.append(np.float64(_vornpy.expval(state, terms)))
            elif mp.obs is not None:
                # Measurement processes read an observable in its eigenbasis.
                rotated = read_operations(mp.obs.diagonalizing_gates(), wire_order).circuit
                results.append(mp.process_state(np.asarray(state.evolve(rotated)), wire_order))
            else:
                results.append(mp.process_state(vector, wire_order))
        return _single(results)

    def _final_state(self, reading):
        if reading.initial is not None:
            return _vornpy.State.from_numpy(reading.initial).evolve(reading.circuit)
        if self._precision == "double":
            return _vornpy.run(reading.circuit, self._fusion)
        return _vornpy.simulate(
            reading.circuit, method="statevector", fusion=self._fusion, precision=self._precision
        ).state

    def _samples(self, reading, shots, n):
        """``shots`` rows of the wires' values in wire order."""
        seed = int(self._rng.integers(2**32))
        if reading.initial is not None:
            if reading.noisy:
                raise ValueError("vorn.qubit: a prepared state together with noise channels is not supported")
            probabilities = np.abs(np.asarray(self._final_state(reading))) ** 2
            draws = np.random.default_rng(seed).choice(
                probabilities.size, size=shots, p=probabilities / probabilities.sum()
            )
            return ((draws[:, None] >> np.arange(n - 1, -1, -1)) & 1).astype(np.int64)
        circuit = reading.circuit
        for wire in range(n):
            circuit.measure(n - 1 - wire, wire)
        simulation = _vornpy.simulate(circuit, fusion=self._fusion, precision=self._precision)
        return simulation.samples(shots, seed).astype(np.int64)

    def _sampled(self, tape, wire_order):
        operations = list(tape.operations) + list(tape.diagonalizing_gates)
        reading = read_operations(operations, wire_order)
        samples = self._samples(reading, tape.shots.total_shots, len(wire_order))
        per_bin = [
            _single(
                [mp.process_samples(samples, wire_order, shot_range=bin_range) for mp in tape.measurements]
            )
            for bin_range in tape.shots.bins()
        ]
        return tuple(per_bin) if tape.shots.has_partitioned_shots else per_bin[0]
