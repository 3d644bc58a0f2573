"""A parameter sweep on a Dask cluster: one ansatz at many angle settings, each energy computed in a
worker process, and the results checked against a serial loop, bit for bit.

Circuits pickle, so they travel to the workers as they are; every worker runs the same native
arithmetic, so a sweep spread over processes gives the very same numbers as one run in order.

    pip install "dask[distributed]"
    python examples/dask_sweep.py [--angles 64] [--qubits 10] [--workers 2]
"""

import argparse
import math

import vorn


def ansatz(n_qubits, theta):
    """A hardware-efficient ansatz: rotation layers around a ring of CNOTs, all driven by theta."""
    c = vorn.Circuit(n_qubits, "ansatz")
    for layer in range(3):
        for q in range(n_qubits):
            c.ry(q, theta * (q + 1) / n_qubits + layer)
            c.rz(q, theta / (layer + 1))
        for q in range(n_qubits):
            c.cx(q, (q + 1) % n_qubits)
    return c


def ising(n_qubits, field=0.7):
    """The transverse-field Ising ring: -sum Z_q Z_(q+1) - field * sum X_q, as Pauli-string terms."""
    terms = []
    for q in range(n_qubits):
        zz = ["I"] * n_qubits
        zz[q] = zz[(q + 1) % n_qubits] = "Z"
        x = ["I"] * n_qubits
        x[q] = "X"
        # The rightmost character acts on qubit 0.
        terms.append((-1.0, "".join(reversed(zz))))
        terms.append((-field, "".join(reversed(x))))
    return terms


def energy(circuit, hamiltonian):
    return vorn.expval(circuit, hamiltonian, "statevector")


def sweep_serial(circuits, hamiltonian):
    return [energy(c, hamiltonian) for c in circuits]


def sweep_on(client, circuits, hamiltonian):
    """The energies of all circuits, computed on the cluster behind `client`, in input order."""
    remote_hamiltonian = client.scatter(hamiltonian, broadcast=True)
    futures = client.map(energy, circuits, hamiltonian=remote_hamiltonian, pure=False)
    return client.gather(futures)


def local_cluster(workers):
    """A cluster of worker processes on this machine, one thread each."""
    try:
        from dask.distributed import Client, LocalCluster
    except ImportError as error:
        raise ImportError('this example needs Dask: pip install "dask[distributed]"') from error
    cluster = LocalCluster(n_workers=workers, threads_per_worker=1, processes=True, dashboard_address=None)
    return cluster, Client(cluster)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--angles", type=int, default=64)
    parser.add_argument("--qubits", type=int, default=10)
    parser.add_argument("--workers", type=int, default=2)
    args = parser.parse_args()

    angles = [2 * math.pi * k / args.angles for k in range(args.angles)]
    circuits = [ansatz(args.qubits, theta) for theta in angles]
    hamiltonian = ising(args.qubits)

    cluster, client = local_cluster(args.workers)
    with cluster, client:
        distributed = sweep_on(client, circuits, hamiltonian)
    serial = sweep_serial(circuits, hamiltonian)

    best = min(range(len(angles)), key=distributed.__getitem__)
    print(f"{len(angles)} angles, {args.qubits} qubits, {args.workers} worker processes")
    print(f"lowest energy {distributed[best]:.12f} at theta = {angles[best]:.6f}")
    identical = [a.hex() for a in distributed] == [s.hex() for s in serial]
    print("distributed results equal the serial loop bit for bit:", identical)
    if not identical:
        raise SystemExit(1)


if __name__ == "__main__":
    main()
