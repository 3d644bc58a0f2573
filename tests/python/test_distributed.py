"""The split state from Python, under mpirun with shared memory only: every process's slice, counts
and expectation values are the single-process ones to the last bit (distributed_helpers.py checks
them on each process); a count that does not split the state is refused alike on every process; a
launch without comm= warns once per process."""

import os
import pathlib
import re
import shutil
import subprocess
import sys

import pytest

import vorn

HELPERS = pathlib.Path(__file__).with_name("distributed_helpers.py")


def _mpirun_version():
    out = subprocess.run(["mpirun", "--version"], capture_output=True, text=True).stdout
    return int(out.split(")")[1].split(".")[0]) if "Open MPI" in out else 0


pytestmark = pytest.mark.skipif(shutil.which("mpirun") is None, reason="needs Open MPI's mpirun")


def _launch(processes, mode, *arguments):
    # Open MPI 5 calls its shared-memory transport "sm", Open MPI 4 "vader".
    shared = "sm" if _mpirun_version() >= 5 else "vader"
    env = dict(os.environ, OMPI_ALLOW_RUN_AS_ROOT="1", OMPI_ALLOW_RUN_AS_ROOT_CONFIRM="1", VORN_NUM_THREADS="1")
    # Dask's worker nanny leaves a malloc trim threshold in this process's environment; under it the
    # helpers hand heap pages back between reading their mapped size and the run's memory check, so
    # the room the check reports would depend on the heap's layout after import.
    env.pop("MALLOC_TRIM_THRESHOLD_", None)
    command = ["mpirun", "--oversubscribe", "--mca", "btl", f"self,{shared}", "-np", str(processes)]
    done = subprocess.run(
        [*command, sys.executable, str(HELPERS), mode, *arguments], capture_output=True, text=True, env=env, timeout=300
    )
    assert done.returncode == 0, done.stdout + done.stderr
    return sorted(done.stdout.splitlines())


@pytest.mark.parametrize("processes", [1, 2, 4])
def test_every_process_reads_the_single_process_bits(processes):
    pytest.importorskip("mpi4py")
    lines = _launch(processes, "check")
    assert [line.split()[:2] for line in lines] == [["same", str(r)] for r in range(processes)]
    # Every process counts the same exchanges.
    assert len({line.split()[2] for line in lines}) == 1


@pytest.mark.parametrize("processes", [2, 4])
def test_probes_and_single_precision_read_the_single_process_bits(processes):
    pytest.importorskip("mpi4py")
    assert _launch(processes, "extras") == [f"extras {r}" for r in range(processes)]


# The check before the run counts the slice and the buffers (64 MiB per process here) and the sums
# that shots and expectation values need (16 MiB more), and every process refuses alike.
@pytest.mark.parametrize(
    "room_mib, what",
    [
        (40, "needs 67108864 bytes per process (its slice and two exchange buffers)"),
        (72, "needs 83886080 bytes per process (its slice, two exchange buffers and the sums that shots"),
    ],
)
def test_the_memory_check_counts_the_slice_the_buffers_and_the_readout_sums(room_mib, what):
    pytest.importorskip("mpi4py")
    lines = _launch(2, "memory", str(room_mib))
    assert len(lines) == 2
    for rank, line in enumerate(lines):
        assert line.startswith(f"{rank} vorn: a state of 22 qubits split over 2 processes {what}"), line
        # The room left is the limit less what the process mapped since it set it: a little at most.
        # The heap may also hand a few pages back in between, so the room may exceed the limit by as much.
        available = int(re.fullmatch(rf".*\(process {rank} has (\d+) bytes\)", line).group(1))
        assert (room_mib - 4) * 2**20 <= available <= (room_mib + 1) * 2**20, line


def test_a_count_that_does_not_split_the_state_is_refused_on_every_process():
    pytest.importorskip("mpi4py")
    expected = "refused vorn: a state of 10 qubits splits over a power of two of at most 512 processes, not over 3"
    assert _launch(3, "refuse") == [expected] * 3


def test_a_launch_without_comm_warns_once_per_process():
    lines = _launch(2, "warn")
    assert len(lines) == 2
    for line in lines:
        assert line.startswith("warnings 1 vorn: this is one of 2 processes that an MPI launcher started")


def test_comm_must_be_an_mpi4py_communicator():
    pytest.importorskip("mpi4py")
    circuit = vorn.Circuit(2)
    with pytest.raises(TypeError, match=r"comm must be an mpi4py communicator \(mpi4py.MPI.Comm\), got int"):
        vorn.simulate(circuit, comm=3)
    with pytest.raises(ValueError, match="comm= splits the state vector: method must be 'auto' or 'statevector'"):
        vorn.counts(circuit, 10, method="stabilizer", comm=3)


def test_comm_none_is_the_single_process_call():
    circuit = vorn.Circuit(3)
    circuit.h(0)
    circuit.cx(0, 1)
    circuit.measure_all()
    assert vorn.counts(circuit, 100, seed=3, comm=None) == vorn.counts(circuit, 100, seed=3)
    assert vorn.simulate(circuit, comm=None).counts(50, seed=1) == vorn.simulate(circuit).counts(50, seed=1)
