"""``VornSamplerV2``: Qiskit's ``BaseSamplerV2`` on Vorn.

Every setting of a PUB's parameter array is simulated once and all of its shots drawn from that one
simulation; measurements read where they stand, so mid-circuit measurements, resets and conditions
work as on the back end. Each classical register comes back as a ``BitArray`` of its own, under the
register's name.
"""

import numpy as np
from qiskit.primitives import BaseSamplerV2, DataBin, PrimitiveResult, SamplerPubResult
from qiskit.primitives.containers.bit_array import BitArray
from qiskit.primitives.containers.sampler_pub import SamplerPub
from qiskit.primitives.primitive_job import PrimitiveJob

from ._qiskit_sweeps import sweep_samples


def _seeds(rng, count):
    return rng.integers(0, 2**32, size=count, dtype=np.uint64)


class VornSamplerV2(BaseSamplerV2):
    """Samples PUBs ``(circuit, parameter_values, shots)`` on Vorn.

    ``default_shots`` serves PUBs that give none; ``seed`` (an integer, or None for fresh draws)
    makes runs reproducible.
    """

    def __init__(self, *, default_shots=1024, seed=None):
        self._default_shots = default_shots
        self._seed = seed

    @property
    def default_shots(self):
        return self._default_shots

    @property
    def seed(self):
        return self._seed

    def run(self, pubs, *, shots=None):
        if shots is None:
            shots = self._default_shots
        coerced = [SamplerPub.coerce(pub, shots) for pub in pubs]
        job = PrimitiveJob(self._run, coerced)
        job._submit()
        return job

    def _run(self, pubs):
        rng = np.random.default_rng(self._seed)
        return PrimitiveResult([self._run_pub(pub, rng) for pub in pubs], metadata={"version": 2})

    def _run_pub(self, pub, rng):
        circuit = pub.circuit
        bindings = pub.parameter_values
        samples = sweep_samples(circuit, bindings, pub.shots, _seeds(rng, max(1, bindings.size)))
        registers = {}
        for register in circuit.cregs:
            columns = [circuit.find_bit(bit).index for bit in register]
            bits = samples[..., columns].astype(bool)
            registers[register.name] = BitArray.from_bool_array(bits, order="little")
        data = DataBin(**registers, shape=pub.shape)
        return SamplerPubResult(data, metadata={"shots": pub.shots, "circuit_metadata": circuit.metadata})
