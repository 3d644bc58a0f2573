"""Vorn's plug-ins beside each framework's own fastest CPU simulator, in the same run.

Rows:
- Qiskit: ``VornBackend`` against ``AerSimulator`` on the same transpiled circuits (QFT and a random
  circuit at 20 and 24 qubits, 1000 shots; 150 small circuits in one ``run``), and
  ``VornEstimatorV2`` against Aer's ``EstimatorV2`` on a 1000-setting sweep.
- PennyLane: the gradient of a 16-qubit, 6-layer ansatz through a QNode, ``vorn.qubit`` against
  ``lightning.qubit``, both adjoint.
- Cirq: ``vorn.cirq.Simulator`` against ``qsimcirq.QSimSimulator`` on a 22-qubit random circuit's
  final state and 10^4 samples.

Goal: the plug-in at least as fast as the peer in every row (ratio = Vorn / peer <= 1.0). Each
figure is the median of --repeat runs of the whole call as a user makes it; transpiling stays
outside the clock. "native" is the time Vorn's own simulation takes inside that call (the same
circuit given to vorn.simulate or vorn.run directly, with the plug-ins' wide fusion), so
total - native is the framework's share: conversion, binding, result objects.

    bash scripts/bench_plugins.sh [--repeat 3] [--threads 2] [--only qiskit|estimator|pennylane|cirq]
"""

import argparse
import math
import os
import statistics
import time

import numpy as np

import vorn

GOAL = 1.0


def timed(function, repeat, warm=False):
    """Median seconds of ``repeat`` calls; ``warm`` makes one untimed call first, for the rows whose
    first call fills a framework's caches."""
    if warm:
        function()
    times = []
    for _ in range(repeat):
        start = time.perf_counter()
        function()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def row(name, ours, peer, peer_name, native=None):
    ratio = ours / peer
    verdict = "meets" if ratio <= GOAL else "misses"
    share = ""
    if native is not None:
        share = f"  native {native * 1e3:9.1f} ms, framework's share {100 * (1 - native / ours):5.1f}%"
    print(
        f"{name:<44} vorn {ours * 1e3:9.1f} ms  {peer_name} {peer * 1e3:9.1f} ms  "
        f"ratio {ratio:5.2f} ({verdict} goal <= {GOAL}){share}",
        flush=True,
    )


# Qiskit.


def random_qiskit(n, depth, seed):
    from qiskit import QuantumCircuit

    rng = np.random.default_rng(seed)
    qc = QuantumCircuit(n)
    for layer in range(depth):
        for q in range(n):
            getattr(qc, ("rx", "ry", "rz")[rng.integers(3)])(rng.uniform(0, 2 * math.pi), q)
        for q in range(layer % 2, n - 1, 2):
            qc.cx(q, q + 1)
    return qc


def qiskit_rows(args):
    from qiskit import transpile
    from qiskit.circuit.library import QFTGate
    from qiskit_aer import AerSimulator

    from vorn.qiskit import VornBackend

    ours = VornBackend(seed_simulator=1)
    aer = AerSimulator(seed_simulator=1, max_parallel_threads=args.threads)
    print("== Qiskit: VornBackend vs AerSimulator, 1000 shots, the same transpiled circuit", flush=True)
    for n in (20, 24):
        from qiskit import QuantumCircuit

        qft = QuantumCircuit(n)
        qft.h(range(n))
        qft.append(QFTGate(n), range(n))
        for name, qc in ((f"QFT {n}", qft), (f"random {n} (depth 20)", random_qiskit(n, 20, n))):
            qc = qc.copy()
            qc.measure_all()
            qc = transpile(qc, ours)
            circuit = vorn.from_qiskit(qc)
            native = timed(lambda: vorn.simulate(circuit, fusion="wide").samples(1000, 1), args.repeat)
            vorn_time = timed(lambda: ours.run(qc, shots=1000).result(), args.repeat)
            aer_time = timed(lambda: aer.run(qc, shots=1000).result(), args.repeat)
            row(name, vorn_time, aer_time, "aer", native)
    small = [random_qiskit(5, 10, seed) for seed in range(150)]
    for qc in small:
        qc.measure_all()
    small = transpile(small, ours)
    circuits = [vorn.from_qiskit(qc) for qc in small]
    native = timed(lambda: [vorn.simulate(c, fusion="wide").samples(1000, 1) for c in circuits], args.repeat)
    vorn_time = timed(lambda: ours.run(small, shots=1000).result(), args.repeat)
    aer_time = timed(lambda: aer.run(small, shots=1000).result(), args.repeat)
    row("150 circuits of 5 qubits in one run", vorn_time, aer_time, "aer", native)


def estimator_rows(args):
    from qiskit import QuantumCircuit
    from qiskit.circuit import ParameterVector
    from qiskit.quantum_info import SparsePauliOp
    from qiskit_aer.primitives import EstimatorV2 as AerEstimator

    from vorn.qiskit import VornEstimatorV2

    n, layers = 10, 2
    theta = ParameterVector("t", n * layers)
    qc = QuantumCircuit(n)
    for layer in range(layers):
        for q in range(n):
            qc.ry(theta[layer * n + q], q)
        for q in range(n - 1):
            qc.cx(q, q + 1)
    terms = [("Z" * 2 + "I" * (n - 2), 1.0), ("I" * (n - 1) + "X", 0.5), ("IZ" * (n // 2), -0.3)]
    observable = SparsePauliOp.from_list(terms)
    values = np.random.default_rng(3).uniform(0, 2 * math.pi, size=(1000, n * layers))
    pub = (qc, observable, values)
    aer = AerEstimator(options={"backend_options": {"max_parallel_threads": args.threads}})
    print("== Qiskit: VornEstimatorV2 vs Aer EstimatorV2, 1000 settings of a 10-qubit ansatz", flush=True)
    vorn_time = timed(lambda: VornEstimatorV2().run([pub]).result(), args.repeat, warm=True)
    aer_time = timed(lambda: aer.run([pub]).result(), args.repeat, warm=True)
    symbolic = vorn.from_qiskit(qc, keep_parameters=True)
    order = {p.name: k for k, p in enumerate(qc.parameters)}
    columns = values[:, [order[p.name] for p in symbolic.parameters]]
    native = timed(lambda: vorn.expval_sweep(symbolic, [terms], columns), args.repeat)
    row("estimator sweep, 1000 settings", vorn_time, aer_time, "aer", native)


# PennyLane.


def pennylane_rows(args):
    import pennylane as qml
    from pennylane import numpy as pnp

    n, layers = 16, 6
    print(f"== PennyLane: gradient of a {n}-qubit, {layers}-layer ansatz, adjoint", flush=True)

    def ansatz(weights):
        for layer in range(layers):
            for q in range(n):
                qml.RY(weights[layer, q, 0], wires=q)
                qml.RZ(weights[layer, q, 1], wires=q)
            for q in range(n - 1):
                qml.CNOT(wires=[q, q + 1])
        return qml.expval(qml.PauliZ(0) @ qml.PauliZ(n - 1))

    weights = pnp.array(np.random.default_rng(4).uniform(0, 2 * math.pi, (layers, n, 2)), requires_grad=True)
    lightning = qml.QNode(ansatz, qml.device("lightning.qubit", wires=n), diff_method="adjoint")
    peer = timed(lambda: qml.grad(lightning)(weights), args.repeat, warm=True)
    node = qml.QNode(ansatz, qml.device("vorn.qubit", wires=n), diff_method="adjoint")
    ours = timed(lambda: qml.grad(node)(weights), args.repeat, warm=True)
    # The same ansatz built in Vorn (wire w is Vorn qubit n - 1 - w), differentiated directly.
    circuit = vorn.Circuit(n)
    angles = vorn.ParameterVector("w", layers * n * 2)
    for layer in range(layers):
        for q in range(n):
            circuit.ry(n - 1 - q, angles[(layer * n + q) * 2])
            circuit.rz(n - 1 - q, angles[(layer * n + q) * 2 + 1])
        for q in range(n - 1):
            circuit.cx(n - 1 - q, n - 2 - q)
    point = np.asarray(weights).reshape(-1)
    native = timed(lambda: vorn.gradient(circuit, "Z" + "I" * (n - 2) + "Z", point), args.repeat)
    row("gradient, adjoint", ours, peer, "lightning", native)


# Cirq.


def random_cirq(n, depth, seed):
    import cirq

    rng = np.random.default_rng(seed)
    qubits = cirq.LineQubit.range(n)
    circuit = cirq.Circuit()
    for layer in range(depth):
        circuit.append(
            (cirq.rx, cirq.ry, cirq.rz)[rng.integers(3)](rng.uniform(0, 2 * math.pi))(q) for q in qubits
        )
        circuit.append(cirq.CZ(qubits[q], qubits[q + 1]) for q in range(layer % 2, n - 1, 2))
    return circuit


def cirq_rows(args):
    import cirq
    import qsimcirq

    import vorn.cirq
    from vorn._cirq_reading import read_circuit

    n = 22
    print(
        f"== Cirq: vorn.cirq.Simulator vs qsimcirq.QSimSimulator, {n}-qubit random circuit (depth 20)",
        flush=True,
    )
    circuit = random_cirq(n, 20, 5)
    ours = vorn.cirq.Simulator(seed=1)
    qsim = qsimcirq.QSimSimulator(qsim_options={"t": args.threads})
    reading = read_circuit(circuit, sorted(circuit.all_qubits()))
    native = timed(lambda: vorn.run(reading.circuit, "wide"), args.repeat)
    row(
        "final state",
        timed(lambda: ours.simulate(circuit).final_state_vector, args.repeat, warm=True),
        timed(lambda: qsim.simulate(circuit).final_state_vector, args.repeat, warm=True),
        "qsim",
        native,
    )
    measured = circuit + cirq.measure(*sorted(circuit.all_qubits()), key="m")
    sampled = read_circuit(measured, sorted(measured.all_qubits())).circuit
    native = timed(lambda: vorn.simulate(sampled, fusion="wide").samples(10_000, 1), args.repeat)
    row(
        "10^4 samples",
        timed(lambda: ours.run(measured, repetitions=10_000), args.repeat),
        timed(lambda: qsim.run(measured, repetitions=10_000), args.repeat),
        "qsim",
        native,
    )


ROWS = {"qiskit": qiskit_rows, "estimator": estimator_rows, "pennylane": pennylane_rows, "cirq": cirq_rows}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--threads", type=int, default=os.cpu_count())
    parser.add_argument("--only", choices=sorted(ROWS), action="append")
    args = parser.parse_args()
    vorn.set_num_threads(args.threads)
    print(f"threads {args.threads}, median of {args.repeat}; load {os.getloadavg()}", flush=True)
    for name in args.only or ROWS:
        ROWS[name](args)
    print(f"load {os.getloadavg()}")


if __name__ == "__main__":
    main()
