"""Vorn's side of the Python benchmarks, without the peers: to compare two builds of Vorn.

Run it with each build's Python (each has Vorn installed) on the same idle machine, and put the two
outputs side by side:

    .venv/bin/python bench/vorn_rows.py > after.txt
    /path/to/other/checkout/.venv/bin/python bench/vorn_rows.py > before.txt

It reuses the circuits of bench/peers.py, bench/shots_bench.py, bench/dynamic_vs_aer.py and
bench/noise_vs_aer.py and times the same Vorn calls they time, each the best (processor time beside
it) of `--repeat` runs. Only calls that every build since the many-shots work has are used, so an
older checkout can run it. The C++ rows (kernels, stabilizer) come from build-bench's programs.
"""

import argparse
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import dynamic_vs_aer  # noqa: E402
import noise_vs_aer  # noqa: E402
import peers  # noqa: E402
import shots_bench  # noqa: E402
import vorn  # noqa: E402


def best(call, repeat, long=30.0):
    wall, cpu = [], []
    for _ in range(repeat):
        start, start_cpu = time.perf_counter(), time.process_time()
        call()
        wall.append(time.perf_counter() - start)
        cpu.append(time.process_time() - start_cpu)
        if wall[-1] > long:
            break
    return min(wall), min(cpu)


def row(name, times):
    wall, cpu = times
    print(f"| {name} | {wall * 1e3:.1f} | {cpu * 1e3:.1f} |", flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--threads", type=int, default=2)
    parser.add_argument("--sizes", type=int, nargs="+", default=[20, 24])
    parser.add_argument("--noise-sizes", type=int, nargs="+", default=[12, 16])
    parser.add_argument("--shot-cases", default="20:100000,24:1000000", help="qubits:shots,...")
    args = parser.parse_args()
    vorn.set_num_threads(args.threads)
    load = os.getloadavg()
    print(f"load average at start: {load[0]:.2f} {load[1]:.2f} {load[2]:.2f}; threads {args.threads}")
    print("| row | wall ms | processor ms |")
    print("|---|---|---|")

    for n in args.sizes:
        for _, name in peers.ROWS:
            ops = peers.CIRCUITS[name](n)
            circuit = peers.Vorn(args.threads).build(ops, n)
            for fusion in ("wide", "exact"):
                if fusion == "exact" and n > 22:
                    continue
                row(f"peers {name} {n}q fusion={fusion}",
                    best(lambda: vorn.run(circuit, fusion=fusion), args.repeat))

    for case, shots in (tuple(int(part) for part in item.split(":")) for item in args.shot_cases.split(",")):
        c = shots_bench.circuit(case)
        row(f"shots run {case}q", best(lambda: vorn.run(c), args.repeat))
        sim = vorn.simulate(c)
        row(f"shots Simulation.counts {case}q {shots:.0e}", best(lambda: sim.counts(shots, seed=1), args.repeat))
        del sim
        row(f"shots vorn.counts {case}q {shots:.0e}", best(lambda: vorn.counts(c, shots, seed=1), args.repeat))

    for name, text in dynamic_vs_aer.CASES:
        circuit = vorn.from_qasm(text, dialect="standard")
        row(f"dynamic {name}", best(lambda: vorn.counts(circuit, shots=1000, seed=1), args.repeat))

    model = noise_vs_aer.noise_model(0.001, 0.01)
    for n in args.noise_sizes:
        circuit = noise_vs_aer.layered_circuit(n, 4)
        row(f"noise {n}q", best(lambda: vorn.counts(circuit, shots=1000, seed=1, noise=model), args.repeat))


if __name__ == "__main__":
    main()
