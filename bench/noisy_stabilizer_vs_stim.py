"""Noisy error-correction rounds shot by shot: Vorn's stabilizer back end beside Stim.

Run through `bash scripts/bench_noisy_stabilizer.sh [REPEATS] [SHOTS...]`. The circuit: a
repetition code on a ring of 100 data qubits with 100 ancillas (200 qubits; ancilla i checks data
i and i + 1 mod 100), ROUNDS syndrome rounds (two CX per ancilla, measure, reset), then every data qubit measured; two-qubit depolarizing noise after
every CX and readout errors on every measurement (the noisy rows), or none (the noiseless row).
The data start in |0> (every outcome certain up to the noise: column "data" 0) or in |+> (the
first round's 99 outcomes and one final outcome are random and collapse the state: column "+").

Vorn simulates it with `simulate(circuit, method="stabilizer").samples(shots)` on one thread (and on
two, shown apart). Stim gets the same circuit in its own language, instruction for instruction, and
does the same work with `stim.TableauSimulator`: one simulator per shot, `do_circuit`, read the
record. Stim's compiled sampler (`compile_sampler().sample`), which runs the noiseless reference
once and then samples Pauli frames, is shown for honesty: it is a different, cheaper algorithm.
Every figure is the best of REPEATS runs of processor time (the machine is usually shared); wall
time is shown beside Vorn's one-thread figure.

Goal: Vorn (one thread) within 2x of Stim's TableauSimulator on every row.
"""

import os
import sys
import time

GOAL = 2.0
DATA = 100
ROUNDS = 10
P_GATE = 0.001
P_READOUT = 0.01


def best_seconds(repeats, f):
    cpu, wall = float("inf"), float("inf")
    for _ in range(repeats):
        start, cpu_start = time.perf_counter(), time.process_time()
        f()
        cpu = min(cpu, time.process_time() - cpu_start)
        wall = min(wall, time.perf_counter() - start)
    return cpu, wall


def operations(noisy, plus=False):
    """The circuit as a list of (name, qubits, clbit) in order, shared by both front ends. With
    `plus` the data start in |+>, so the first round's outcomes are random (each collapses the
    state) instead of certain."""
    ancilla = [DATA + i for i in range(DATA)]
    ops = [("h", (d,), None) for d in range(DATA)] if plus else []
    clbit = 0
    for _ in range(ROUNDS):
        for i, a in enumerate(ancilla):
            for d in (i, (i + 1) % DATA):
                ops.append(("cx", (d, a), None))
                if noisy:
                    ops.append(("depolarize2", (d, a), None))
        for a in ancilla:
            ops.append(("measure", (a,), clbit))
            clbit += 1
        for a in ancilla:
            ops.append(("reset", (a,), None))
    for d in range(DATA):
        ops.append(("measure", (d,), clbit))
        clbit += 1
    return ops


def vorn_circuit(noisy, plus=False):
    """The noiseless circuit, and for the noisy rows the same with a noise model applied once."""
    import vorn

    c = vorn.Circuit(2 * DATA)
    c.measurements_collapse = True
    for name, qubits, clbit in operations(False, plus):
        if name == "h":
            c.h(qubits[0])
        elif name == "cx":
            c.cx(*qubits)
        elif name == "measure":
            c.measure(qubits[0], clbit)
        else:
            c.reset(qubits[0])
    if not noisy:
        return c
    model = vorn.NoiseModel()
    model.add_all_qubit_error(vorn.Channel.depolarizing(P_GATE, 2), "cx")
    model.add_all_qubit_readout_error(vorn.ReadoutError(P_READOUT, P_READOUT))
    return vorn.with_noise(c, model)


def stim_circuit(noisy, plus=False):
    import stim

    lines = []
    for name, qubits, _ in operations(noisy, plus):
        targets = " ".join(str(q) for q in qubits)
        if name == "h":
            lines.append(f"H {targets}")
        elif name == "cx":
            lines.append(f"CX {targets}")
        elif name == "measure":
            lines.append(f"M({P_READOUT}) {targets}" if noisy else f"M {targets}")
        elif name == "reset":
            lines.append(f"R {targets}")
        else:
            lines.append(f"DEPOLARIZE2({P_GATE}) {targets}")
    return stim.Circuit("\n".join(lines))


def main():
    import stim
    import vorn

    repeats = int(sys.argv[1]) if len(sys.argv) > 1 else 3
    shot_counts = [int(s) for s in sys.argv[2:]] or [1000, 10000]
    print(
        f"Stim {stim.__version__}; best of {repeats} (processor time); load average {os.getloadavg()[0]:.1f}"
    )
    print(f"{2 * DATA} qubits, {ROUNDS} rounds, depolarizing {P_GATE} after every CX, readout {P_READOUT}")
    print(f"Goal: Vorn (1 thread) within {GOAL}x of Stim's TableauSimulator\n")
    print(
        "| data | noise | shots | Vorn 1 thread | Vorn wall | Vorn 2 threads (wall) | Stim TableauSimulator "
        "| Vorn / Stim | Stim compiled sampler |"
    )
    print("|---|---|---|---|---|---|---|---|---|")
    before = vorn.num_threads()
    try:
        for plus, noisy in ((False, False), (False, True), (True, True)):
            ours = vorn_circuit(noisy, plus)
            theirs = stim_circuit(noisy, plus)
            for shots in shot_counts:

                def run_vorn(ours=ours, shots=shots):
                    vorn.simulate(ours, method="stabilizer").samples(shots, seed=1)

                def run_stim(theirs=theirs, shots=shots):
                    for _ in range(shots):
                        simulator = stim.TableauSimulator()
                        simulator.do_circuit(theirs)
                        simulator.current_measurement_record()

                def run_sampler(theirs=theirs, shots=shots):
                    theirs.compile_sampler(seed=1).sample(shots)

                vorn.set_num_threads(1)
                vorn_cpu, vorn_wall = best_seconds(repeats, run_vorn)
                vorn.set_num_threads(2)
                _, vorn_wall2 = best_seconds(repeats, run_vorn)
                stim_cpu, _ = best_seconds(repeats, run_stim)
                sampler_cpu, _ = best_seconds(repeats, run_sampler)
                ratio = vorn_cpu / stim_cpu
                mark = "" if ratio <= GOAL else " (missed)"
                print(
                    f"| {'+' if plus else '0'} | {'yes' if noisy else 'no'} | {shots} | {vorn_cpu * 1e3:.0f} ms | {vorn_wall * 1e3:.0f} ms "
                    f"| {vorn_wall2 * 1e3:.0f} ms | {stim_cpu * 1e3:.0f} ms | {ratio:.2f}x{mark} "
                    f"| {sampler_cpu * 1e3:.0f} ms |",
                    flush=True,
                )
    finally:
        vorn.set_num_threads(before)


if __name__ == "__main__":
    main()
