"""The Dask sweep example on a small local cluster of worker processes: the distributed energies equal
the serial loop bit for bit."""

import importlib.util
import math
import os
import pathlib
import sys

import pytest

pytest.importorskip("dask.distributed")

EXAMPLE = pathlib.Path(__file__).parents[2] / "examples" / "dask_sweep.py"


@pytest.fixture(scope="module")
def example():
    spec = importlib.util.spec_from_file_location("dask_sweep", EXAMPLE)
    module = importlib.util.module_from_spec(spec)
    sys.modules[spec.name] = module
    spec.loader.exec_module(module)
    yield module
    del sys.modules[spec.name]


def test_sweep_on_worker_processes_equals_the_serial_loop(example):
    angles = [2 * math.pi * k / 8 for k in range(8)]
    circuits = [example.ansatz(6, theta) for theta in angles]
    hamiltonian = example.ising(6)
    cluster, client = example.local_cluster(2)
    with cluster, client:
        # Worker processes, not threads of this one: the circuits really travel pickled.
        pids = client.run(os.getpid)
        assert len(pids) == 2 and os.getpid() not in pids.values()
        # The workers import the example's functions by name, as they would any installed module's.
        client.upload_file(str(EXAMPLE))
        results = example.sweep_on(client, circuits, hamiltonian)
    serial = example.sweep_serial(circuits, hamiltonian)
    assert [r.hex() for r in results] == [s.hex() for s in serial]
    assert len(set(results)) > 1  # the angles really change the energy
