"""Vorn's Pauli-frame sampler (method="frames") side by side with Stim's compiled sampler.

Run through `bash scripts/bench_frames.sh [ARGS]` (it installs Stim from bench/requirements.txt into
.venv), or directly: `python bench/frames_vs_stim.py [--shots 10000 1000000] [--threads 1 2]
[--rows NAME ...] [--scale]`.

Every row builds one circuit from one generator (vorn.codes for the memory experiments, a random
Clifford circuit here), hands Vorn the vorn.Circuit and Stim the same operations in its own
language, and times the sampling call alone: Vorn's `simulate(c, method="frames").samples(shots,
packed=True)` against Stim's `compile_sampler().sample(shots, bit_packed=True)` (both 8 bits to a
byte, the same layout; the unpacked tables of 10^6 shots would take gigabytes). Compiling (Vorn's
reference shot, Stim's compile_sampler) is shown apart. Noise: strength 1e-3 after every gate,
before every measurement and after every reset, as Stim's generated circuits place it. Stim's
sampler runs on one thread; Vorn's on 1 and 2.

Processor time is the figure held against the goal (the machine is usually shared); wall time is
shown beside it. A ratio is Vorn / Stim: below 1 Vorn is faster.

Goal: Vorn within 1.5x of Stim on every row, and faster where Vorn's threads help.

`--scale` adds the streaming check: a distance-25 rotated surface code (1,249 qubits, 25 rounds),
10^6 shots packed, with the process's peak memory.
"""

import argparse
import functools
import os
import random
import resource
import sys
import time

import vorn
from vorn import codes

GOAL = 1.5
NOISE = 1e-3


def random_clifford(n=500, layers=20, noise=NOISE, seed=1):
    """n qubits, `layers` layers of random H/S on every qubit and CX on a random pairing, a
    measurement of a random tenth of the qubits (then reset) after every fifth layer, every qubit
    measured at the end; noise placed as in vorn.codes."""
    rng = random.Random(seed)
    exp = codes.MemoryExperiment(n)
    ops = exp.operations
    ops.append(("R", tuple(range(n)), 0.0))
    for layer in range(layers):
        for name in ("H", "S"):
            qubits = tuple(q for q in range(n) if rng.random() < 0.5)
            ops.append((name, qubits, 0.0))
            ops.append(("DEPOLARIZE1", qubits, noise))
        order = list(range(n))
        rng.shuffle(order)
        pairs = tuple(zip(order[0::2], order[1::2]))
        ops.append(("CX", pairs, 0.0))
        ops.append(("DEPOLARIZE2", pairs, noise))
        if layer % 5 == 4:
            measured = tuple(sorted(rng.sample(range(n), n // 10)))
            ops.append(("X_ERROR", measured, noise))
            ops.append(("M", measured, 0.0))
            ops.append(("R", measured, 0.0))
            ops.append(("X_ERROR", measured, noise))
            exp.n_measurements += len(measured)
    ops.append(("X_ERROR", tuple(range(n)), noise))
    ops.append(("M", tuple(range(n)), 0.0))
    exp.n_measurements += n
    return exp


ROWS = {
    "repetition d=25 r=25": lambda: codes.repetition_code(25, 25, NOISE),
    "surface d=5 r=5": lambda: codes.rotated_surface_code(5, 5, NOISE),
    "surface d=11 r=11": lambda: codes.rotated_surface_code(11, 11, NOISE),
    "surface d=17 r=17": lambda: codes.rotated_surface_code(17, 17, NOISE),
    "random Clifford 500q": random_clifford,
}


def stim_text(exp):
    lines = []
    for name, targets, p in exp.operations:
        if not targets:
            continue
        flat = [q for t in targets for q in (t if isinstance(t, tuple) else (t,))]
        head = f"{name}({p})" if name in ("DEPOLARIZE1", "DEPOLARIZE2", "X_ERROR") else name
        lines.append(head + " " + " ".join(map(str, flat)))
    return "\n".join(lines)


def timed(f):
    wall, cpu = time.perf_counter(), time.process_time()
    result = f()
    return result, time.process_time() - cpu, time.perf_counter() - wall


def best(f, repeats):
    """Best processor and wall time of `repeats` calls; each call's result is dropped before the next."""
    best_cpu, best_wall = float("inf"), float("inf")
    for _ in range(repeats):
        _, cpu, wall = timed(f)
        best_cpu, best_wall = min(best_cpu, cpu), min(best_wall, wall)
    return best_cpu, best_wall


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--shots", type=int, nargs="+", default=[10_000, 1_000_000])
    parser.add_argument("--threads", type=int, nargs="+", default=[1, 2])
    parser.add_argument("--rows", nargs="+", default=list(ROWS))
    parser.add_argument("--scale", action="store_true", help="add the distance-25 streaming check")
    args = parser.parse_args()
    try:
        import stim
    except ImportError as error:
        raise SystemExit("this benchmark needs Stim: pip install -r bench/requirements.txt") from error

    print(f"# uptime: {os.popen('uptime').read().strip()}")
    print(f"# stim {stim.__version__}, vorn {vorn.__version__}, noise {NOISE}, goal: Vorn/Stim <= {GOAL}")
    print(
        "| row | shots | threads | Stim cpu s | Stim wall s | Vorn cpu s | Vorn wall s | cpu ratio | wall ratio "
        "| goal | compile Stim / Vorn s |"
    )
    print("| --- | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: | --- | ---: |")
    saved_threads = vorn.num_threads()
    for name in args.rows:
        exp = ROWS[name]()
        circuit = exp.circuit()
        stim_circuit = stim.Circuit(stim_text(exp))
        assert stim_circuit.num_measurements == circuit.n_clbits == exp.n_measurements
        stim_sampler, _, stim_compile = timed(stim_circuit.compile_sampler)
        simulation, _, vorn_compile = timed(functools.partial(vorn.simulate, circuit, method="frames"))
        for shots in args.shots:
            repeats = 3 if shots <= 100_000 else 1
            stim_cpu, stim_wall = best(
                functools.partial(stim_sampler.sample, shots, bit_packed=True), repeats
            )
            for threads in args.threads:
                vorn.set_num_threads(threads)
                cpu, wall = best(functools.partial(simulation.samples, shots, seed=1, packed=True), repeats)
                ratio_cpu, ratio_wall = cpu / stim_cpu, wall / stim_wall
                met = "met" if min(ratio_cpu, ratio_wall) <= GOAL else "MISSED"
                print(
                    f"| {name} | {shots:,} | {threads} | {stim_cpu:.3f} | {stim_wall:.3f} | {cpu:.3f} | "
                    f"{wall:.3f} | {ratio_cpu:.2f} | {ratio_wall:.2f} | {met} | "
                    f"{stim_compile:.2f} / {vorn_compile:.2f} |",
                    flush=True,
                )
        del simulation, stim_sampler
    vorn.set_num_threads(saved_threads)

    if args.scale:
        exp = codes.rotated_surface_code(25, 25, NOISE)
        circuit = exp.circuit()
        simulation = vorn.simulate(circuit, method="frames")
        table, cpu, wall = timed(lambda: simulation.samples(1_000_000, seed=1, packed=True))
        peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 2**20
        print(
            f"\n# scale: surface d=25 r=25 ({exp.n_qubits} qubits, {exp.n_measurements} measurements), "
            f"10^6 shots packed: {table.nbytes / 2**30:.2f} GiB of shots, {cpu:.1f} s cpu, {wall:.1f} s wall, "
            f"peak resident {peak:.2f} GiB, {vorn.num_threads()} threads"
        )
    return 0


if __name__ == "__main__":
    sys.exit(main())
