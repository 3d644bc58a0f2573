"""Noisy circuits, 1000 shots each: Vorn's state-vector trajectories beside Qiskit Aer's.

The circuit: `--layers` layers of an ry rotation on every qubit followed by a chain of cx gates,
then every qubit measured. The model, the same on both sides (vorn.to_aer_noise_model converts
it): depolarizing after every gate (p = 0.001 on one qubit, 0.01 on two) and a readout error
p(1|0) = 0.01, p(0|1) = 0.02 on every qubit. Timed: Vorn's counts(..., noise=model) and Aer's
run(...).result() on the same circuit (converted by vorn.to_qiskit outside the clock). Each
figure is the median of --repeat runs. Goal: Vorn no slower than Aer (ratio <= 1.0).

    bash scripts/bench_noise.sh [--repeat 3] [--threads 2] [--sizes 12 16 20]
"""

import argparse
import statistics
import time

import vorn


def layered_circuit(n, layers):
    c = vorn.Circuit(n)
    for layer in range(layers):
        for q in range(n):
            c.ry(q, 0.1 + 0.37 * q + 0.21 * layer)
        for q in range(n - 1):
            c.cx(q, q + 1)
    c.measure_all()
    return c


def noise_model(p1, p2):
    model = vorn.NoiseModel()
    model.add_all_qubit_error(vorn.Channel.depolarizing(p1), ["ry"])
    model.add_all_qubit_error(vorn.Channel.depolarizing(p2, 2), ["cx"])
    model.add_all_qubit_readout_error(vorn.ReadoutError(0.01, 0.02))
    return model


def median_time(call, repeat):
    times = []
    for _ in range(repeat):
        start = time.perf_counter()
        call()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def main():
    parser = argparse.ArgumentParser(
        description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter
    )
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--threads", type=int, default=2)
    parser.add_argument("--shots", type=int, default=1000)
    parser.add_argument("--layers", type=int, default=4)
    parser.add_argument("--p1", type=float, default=0.001)
    parser.add_argument("--p2", type=float, default=0.01)
    parser.add_argument("--sizes", type=int, nargs="+", default=[12, 16, 20])
    args = parser.parse_args()
    try:
        from qiskit_aer import AerSimulator
    except ImportError as error:
        raise SystemExit(
            f"this benchmark needs qiskit and qiskit-aer (pip install -r bench/requirements.txt): {error}"
        )

    vorn.set_num_threads(args.threads)
    model = noise_model(args.p1, args.p2)
    aer = AerSimulator(
        method="statevector", noise_model=vorn.to_aer_noise_model(model), max_parallel_threads=args.threads
    )
    print(
        f"{args.shots} shots, {args.layers} layers (ry on every qubit, cx chain), depolarizing "
        f"{args.p1}/{args.p2}, readout 0.01/0.02, {args.threads} threads, median of {args.repeat}; "
        "goal: ratio Vorn/Aer <= 1.0"
    )
    print(f"{'qubits':>6} {'gates':>6} {'Vorn s':>9} {'Aer s':>9} {'ratio':>7}")
    for n in args.sizes:
        circuit = layered_circuit(n, args.layers)
        theirs_circuit = vorn.to_qiskit(circuit)
        ours = median_time(lambda: vorn.counts(circuit, shots=args.shots, seed=1, noise=model), args.repeat)
        theirs = median_time(
            lambda: aer.run(theirs_circuit, shots=args.shots, seed_simulator=1).result(), args.repeat
        )
        gates = len(circuit) - n
        print(f"{n:6d} {gates:6d} {ours:9.3f} {theirs:9.3f} {ours / theirs:7.2f}", flush=True)


if __name__ == "__main__":
    main()
