"""``VornBackend``: Vorn behind Qiskit's ``BackendV2`` interface.

A job converts each circuit with ``from_qiskit``, simulates it once with ``vorn.simulate`` and draws
every shot from that one simulation. The native calls run without the interpreter lock and the job
runs on a thread of its own, so ``run`` returns at once and other Python threads go on meanwhile.
Counts and memory come back as Qiskit keeps them: hexadecimal keys of the classical register, bit 0
the least significant, which ``Result.get_counts`` and ``get_memory`` print with classical bit 0
rightmost and a space between registers.
"""

import concurrent.futures
import uuid

import numpy as np
from qiskit.providers import BackendV2, JobStatus, JobV1, Options
from qiskit.result import Result

import _vornpy

from ._aer_noise_reading import from_aer_noise_model
from ._qiskit_target import build_target, max_qubits
from .qiskit_interop import from_qiskit

_METHODS = ("auto", "statevector", "stabilizer", "trajectory", "density_matrix", "frames")
_EXECUTOR = concurrent.futures.ThreadPoolExecutor(max_workers=1, thread_name_prefix="vorn-job")


def _noise_model(noise_model):
    if noise_model is None or isinstance(noise_model, _vornpy.NoiseModel):
        return noise_model
    if hasattr(noise_model, "_default_quantum_errors"):
        return from_aer_noise_model(noise_model)
    raise TypeError(
        f"VornBackend: noise_model must be a vorn.NoiseModel or a qiskit_aer NoiseModel, not "
        f"{type(noise_model).__name__}"
    )


def shot_values(samples):
    """The register of each shot as an integer, classical bit b as bit b."""
    n = samples.shape[1]
    if n <= 63:
        return samples.astype(np.uint64) @ (np.uint64(1) << np.arange(n, dtype=np.uint64))
    packed = np.packbits(samples, axis=1, bitorder="little")
    return [int.from_bytes(row.tobytes(), "little") for row in packed]


def _header(qc):
    """What ``Result`` reads to print keys: the registers, when they tile the classical bits in order."""
    header = {"name": qc.name, "memory_slots": qc.num_clbits, "n_qubits": qc.num_qubits}
    in_order = [bit for register in qc.cregs for bit in register]
    if in_order == list(qc.clbits):
        header["creg_sizes"] = [[register.name, register.size] for register in qc.cregs]
    return header


def run_circuit(qc, shots, seed, method, fusion, noise, memory, precision="double"):
    """One experiment's result dictionary."""
    circuit = from_qiskit(qc)
    simulation = _vornpy.simulate(circuit, method=method, fusion=fusion, noise=noise, precision=precision)
    data = {}
    if qc.num_clbits > 0:
        values = shot_values(simulation.samples(shots, seed))
        keys, tallies = np.unique(
            values if isinstance(values, np.ndarray) else np.asarray(values, dtype=object), return_counts=True
        )
        data["counts"] = {hex(int(key)): int(tally) for key, tally in zip(keys, tallies)}
        if memory:
            data["memory"] = [hex(int(value)) for value in values]
    return {
        "shots": shots,
        "success": True,
        "data": data,
        "header": _header(qc),
        "seed_simulator": seed,
        "status": "DONE",
        "metadata": {"method": simulation.method, "fusion": fusion},
    }


class VornJob(JobV1):
    """A ``run`` call: its circuits simulated one after the other on the job thread."""

    def __init__(self, backend, job_id, circuits, options):
        super().__init__(backend, job_id)
        self._circuits = circuits
        self._options = options
        self._future = None

    def submit(self):
        if self._future is not None:
            raise RuntimeError("VornJob: the job was submitted already")
        self._future = _EXECUTOR.submit(self._run)

    def _run(self):
        options = self._options
        noise = _noise_model(options["noise_model"])
        seed = options["seed_simulator"]
        if seed is None:
            seed = int(np.random.default_rng().integers(2**32))
        results = [
            run_circuit(
                qc,
                options["shots"],
                (seed + index) % 2**32,
                options["method"],
                options["fusion"],
                noise,
                options["memory"],
                options["precision"],
            )
            for index, qc in enumerate(self._circuits)
        ]
        return Result.from_dict(
            {
                "backend_name": self._backend.name,
                "backend_version": _vornpy.__version__,
                "job_id": self._job_id,
                "qobj_id": self._job_id,
                "success": True,
                "results": results,
                "status": "COMPLETED",
            }
        )

    def result(self, timeout=None):
        return self._future.result(timeout=timeout)

    def status(self):
        if self._future is None:
            return JobStatus.INITIALIZING
        if self._future.running():
            return JobStatus.RUNNING
        if not self._future.done():
            return JobStatus.QUEUED
        return JobStatus.ERROR if self._future.exception() is not None else JobStatus.DONE

    def cancel(self):
        return self._future.cancel()


class VornBackend(BackendV2):
    """Vorn's simulators as a Qiskit back end.

    Options: ``shots`` (1024), ``seed_simulator`` (None: a fresh seed per run; circuit i of a run is
    seeded with seed + i), ``method`` (Vorn's: 'auto', 'statevector', 'stabilizer', 'trajectory',
    'density_matrix', or 'frames' for many shots of a Clifford circuit with Pauli noise),
    ``fusion`` ('wide', the default, as Aer fuses gates, or 'exact' for results fixed to the last
    bit), ``noise_model`` (a ``vorn.NoiseModel``, or a Qiskit Aer
    ``NoiseModel``, converted), ``memory`` (keep every shot's register) and ``precision``
    ('double', the default, or 'single': the state vectors' element type, as for ``vorn.simulate``;
    a bad value fails the job with simulate's ValueError).
    """

    def __init__(self, method="auto", **options):
        super().__init__(name="vorn", description="Vorn simulator", backend_version=_vornpy.__version__)
        self._check_method(method)
        self._method = method
        self._target = build_target(max_qubits(method), "Vorn simulator")
        self.set_options(method=method, **options)

    @staticmethod
    def _check_method(method):
        if method not in _METHODS:
            raise ValueError(f"VornBackend: method must be one of {', '.join(_METHODS)}, not {method!r}")

    @classmethod
    def _default_options(cls):
        return Options(
            shots=1024,
            seed_simulator=None,
            method="auto",
            fusion="wide",
            noise_model=None,
            memory=False,
            precision="double",
        )

    @property
    def target(self):
        return self._target

    @property
    def max_circuits(self):
        return None

    def run(self, run_input, **options):
        from qiskit import QuantumCircuit

        circuits = [run_input] if isinstance(run_input, QuantumCircuit) else list(run_input)
        merged = dict(self.options.__dict__)
        for key, value in options.items():
            if key not in merged:
                raise ValueError(
                    f"VornBackend: unknown option '{key}' (options: {', '.join(sorted(merged))})"
                )
            merged[key] = value
        self._check_method(merged["method"])
        if merged["shots"] is None or int(merged["shots"]) < 1:
            raise ValueError(f"VornBackend: shots must be a positive integer, not {merged['shots']}")
        merged["shots"] = int(merged["shots"])
        job = VornJob(self, str(uuid.uuid4()), circuits, merged)
        job.submit()
        return job
