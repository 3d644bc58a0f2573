"""Runs under mpirun for test_distributed.py: each process checks what it reads from the split state
against the single-process run it makes itself, to the last bit, and prints one line for the test
to read. `python distributed_helpers.py check|extras|refuse|warn`, or `memory MIB`."""

import sys
import warnings

import numpy as np

import vorn


def say(line):
    """One write per line, so that the lines of the processes, which mpirun forwards as they come,
    never mix."""
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


def random_circuit(n, gates, seed):
    """Random gates over a few kinds, about half of them on one of the top two qubits (which start
    global), runs of diagonal gates between, and measurements of the top qubits."""
    rng = np.random.default_rng(seed)
    c = vorn.Circuit(n)
    for _ in range(gates):
        qubits = [int(q) for q in rng.permutation(n)[:3]]
        if rng.random() < 0.5:
            top = n - 1 - int(rng.integers(2))
            qubits = [top] + [q for q in qubits if q != top][:2]
        a, b, t = qubits
        angle = float(rng.uniform(-7, 7))
        kind = int(rng.integers(9))
        if kind == 0:
            c.h(a)
        elif kind == 1:
            c.cx(a, b)
        elif kind == 2:
            c.u(a, angle, 0.5 * angle, 0.3)
        elif kind == 3:
            c.crx(a, b, angle)
        elif kind == 4:
            c.ccx(a, b, t)
        elif kind == 5:
            c.swap(a, b)
        elif kind == 6:
            for q in range(4):
                if q != a:
                    c.cp(q, a, angle * (q + 1))
            c.rz(a, angle)
        elif kind == 7:
            c.ry(a, angle)
        else:
            c.cswap(a, b, t)
    for q in range(3):
        c.measure(n - 1 - q, q)
    return c


def check(comm):
    """Slices, the gathered state, counts and expectation values against one process; prints "same"."""
    n_split = 16 + max(1, comm.size.bit_length() - 1)
    for n, seed in ((n_split, 1), (7, 2)):
        circuit = random_circuit(n, 40, seed)
        paulis = ["Z" + "I" * (n - 1), "X" + "I" * (n - 2) + "Y", "XY" + "Z" * (n - 4) + "YX"]
        for fusion in ("exact", "wide"):
            whole = vorn.run(circuit, fusion)
            state = vorn.simulate(circuit, "statevector", fusion, comm=comm)
            slice_ = np.asarray(whole)[state.first_index : state.first_index + len(state.local)]
            assert slice_.tobytes() == state.local.tobytes(), (n, fusion, "slice")
            assert not state.local.flags.writeable
            gathered = state.gather(root=comm.size - 1)
            if comm.rank == comm.size - 1:
                assert np.asarray(gathered).tobytes() == np.asarray(whole).tobytes()
            else:
                assert gathered is None
            single = vorn.simulate(circuit, "statevector", fusion)
            split = state
            assert split.counts(500, seed=9) == single.counts(500, seed=9), (n, fusion, "counts")
            for pauli in paulis:
                assert split.expval(pauli).hex() == single.expval(pauli).hex(), (n, fusion, pauli)
            h = [(0.5, paulis[1]), (-1.5, paulis[2])]
            assert split.expval(h).hex() == vorn.expval(whole, h).hex()
        assert vorn.counts(circuit, 300, seed=4, method="statevector", comm=comm) == vorn.counts(
            circuit, 300, seed=4, method="statevector"
        )
    stats = vorn.simulate(random_circuit(n_split, 40, 1), comm=comm).stats
    assert stats["exchanges"] >= stats["lower_bound_exchanges"]
    say(f"same {comm.rank} {stats['exchanges']}")


def extras(comm):
    """Probes and single precision against one process; prints "extras"."""
    n_split = 16 + max(1, comm.size.bit_length() - 1)
    for n, seed in ((n_split, 3), (7, 4)):
        circuit = random_circuit(n, 20, seed)
        circuit.probe("middle")
        for q in range(n):
            circuit.ry(q, 0.1 * (q + 1))
        circuit.cx(n - 1, 0)
        circuit.probe("end")
        whole = vorn.run_with_probes(circuit)
        split = vorn.simulate(circuit, comm=comm, probes=True)
        assert [label for label, _ in split.probes] == ["middle", "end"]
        for (_, part), (_, state) in zip(split.probes + [("", split)], whole.probes + [("", whole.final)]):
            expected = np.asarray(state)[part.first_index : part.first_index + len(part.local)]
            assert expected.tobytes() == part.local.tobytes(), (n, "probe")
        gathered = split.probes[0][1].gather(root=0)
        if comm.rank == 0:
            assert np.asarray(gathered).tobytes() == np.asarray(whole.probes[0][1]).tobytes()
        for fusion in ("exact", "wide"):
            single = vorn.simulate(circuit, "statevector", fusion, precision="single")
            state = vorn.simulate(circuit, "statevector", fusion, comm=comm, precision="single")
            assert state.precision == "single" and state.local.dtype == np.complex64
            amplitudes = np.asarray(single.state)
            assert amplitudes.dtype == np.complex64
            expected = amplitudes[state.first_index : state.first_index + len(state.local)]
            assert expected.tobytes() == state.local.tobytes(), (n, fusion, "single slice")
            gathered = state.gather(root=comm.size - 1)
            if comm.rank == comm.size - 1:
                assert np.asarray(gathered).tobytes() == amplitudes.tobytes()
            assert state.counts(300, seed=2) == single.counts(300, seed=2), (n, fusion, "single counts")
            pauli = "X" + "Z" * (n - 2) + "Y"
            assert state.expval(pauli).hex() == single.expval(pauli).hex(), (n, fusion, "single expval")
            assert vorn.counts(circuit, 200, seed=6, fusion=fusion, comm=comm, precision="single") == vorn.counts(
                circuit, 200, seed=6, fusion=fusion, precision="single"
            )
    say(f"extras {comm.rank}")


def memory(comm, room_mib):
    """A 22-qubit state over two processes needs 32 MiB of slice, 32 MiB of exchange buffers and 16 MiB
    of readout sums per process: with an address-space limit `room_mib` MiB above what each process has
    mapped, prints what the run said ("ran" or its MemoryError)."""
    import os
    import resource

    with open("/proc/self/statm") as statm:
        mapped = int(statm.read().split()[0]) * os.sysconf("SC_PAGE_SIZE")
    circuit = vorn.Circuit(22)
    for q in range(22):
        circuit.h(q)
    soft, hard = resource.getrlimit(resource.RLIMIT_AS)
    resource.setrlimit(resource.RLIMIT_AS, (mapped + room_mib * 2**20, hard))
    try:
        vorn.simulate(circuit, comm=comm)
        said = "ran"
    except MemoryError as e:
        said = str(e)
    finally:
        resource.setrlimit(resource.RLIMIT_AS, (soft, hard))
    say(f"{comm.rank} {said}")


def refuse(comm):
    """A count that does not split the state: prints the error every process gets."""
    circuit = vorn.Circuit(10)
    circuit.h(9)
    try:
        vorn.simulate(circuit, comm=comm)
    except ValueError as e:
        say(f"refused {e}")


def warn():
    """Two calls without comm=: prints how many warnings they gave."""
    circuit = vorn.Circuit(2)
    circuit.h(0)
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        vorn.run(circuit)
        vorn.counts(circuit, 10)
    say(f"warnings {len(caught)} {caught[0].message if caught else ''}")


if __name__ == "__main__":
    if sys.argv[1] == "warn":
        warn()
    else:
        from mpi4py import MPI

        if sys.argv[1] == "memory":
            memory(MPI.COMM_WORLD, int(sys.argv[2]))
        else:
            {"check": check, "extras": extras, "refuse": refuse}[sys.argv[1]](MPI.COMM_WORLD)
