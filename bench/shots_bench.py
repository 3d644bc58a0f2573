"""Many shots: counts from one simulation against one run, and against Qiskit Aer's shots= run.

Run with `bash scripts/bench_shots.sh` (builds the module, installs bench/requirements.txt).
The circuits apply h and then t to every qubit and measure every qubit, so the state-vector back end
is used and the counts spread over all 2^n outcomes. Each figure is the best of `--repeat` runs.

Goals, both measured as ratios in this run:
- shots cost at most as much again as one run: vorn.counts / vorn.run <= 2;
- the whole call is no slower than Aer's: vorn.counts / Aer shots= run <= 1.
"""

import argparse
import os
import time


def circuit(n):
    import vorn

    c = vorn.Circuit(n)
    for q in range(n):
        c.h(q)
        c.t(q)
    c.measure_all()
    return c


def aer_circuit(n):
    from qiskit import QuantumCircuit

    qc = QuantumCircuit(n)
    for q in range(n):
        qc.h(q)
        qc.t(q)
    qc.measure_all()
    return qc


def best(call, repeat):
    times = []
    for _ in range(repeat):
        start = time.perf_counter()
        result = call()
        times.append(time.perf_counter() - start)
    return min(times), result


def main():
    import vorn

    try:
        from qiskit_aer import AerSimulator
    except ImportError as error:
        raise SystemExit("the benchmark needs qiskit-aer: pip install -r bench/requirements.txt") from error

    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--threads", type=int, default=os.cpu_count(), help="threads for Vorn and Aer")
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--cases", default="20:100000,24:1000000", help="qubits:shots,...")
    args = parser.parse_args()

    vorn.set_num_threads(args.threads)
    aer = AerSimulator(method="statevector", max_parallel_threads=args.threads)
    print(f"threads: {args.threads}, best of {args.repeat}")
    header = (
        "| qubits | shots | vorn.run | simulate | Simulation.counts | vorn.counts | Aer shots= run "
        "| counts / run (goal <= 2) | counts / Aer (goal <= 1) |"
    )
    print(header)
    print("|" + "---|" * 9)
    for case in args.cases.split(","):
        n, shots = (int(part) for part in case.split(":"))
        c = circuit(n)
        qc = aer_circuit(n)
        t_run, _ = best(lambda: vorn.run(c), args.repeat)
        t_simulate, sim = best(lambda: vorn.simulate(c), args.repeat)
        t_shots, counts = best(lambda: sim.counts(shots, seed=1), args.repeat)
        del sim
        t_counts, counts = best(lambda: vorn.counts(c, shots, seed=1), args.repeat)
        t_aer, aer_counts = best(
            lambda: aer.run(qc, shots=shots, seed_simulator=1).result().get_counts(), args.repeat
        )
        assert sum(counts.values()) == shots == sum(aer_counts.values())
        print(
            f"| {n} | {shots:.0e} | {t_run:.3f} s | {t_simulate:.3f} s | {t_shots:.3f} s | {t_counts:.3f} s "
            f"| {t_aer:.3f} s | {t_counts / t_run:.2f} | {t_counts / t_aer:.2f} |"
        )


if __name__ == "__main__":
    main()
