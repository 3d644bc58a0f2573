"""Vorn's stabilizer back end side by side with Stim's TableauSimulator.

Run through `bash scripts/bench_stabilizer.sh [REPEATS]`, which builds bench/stabilizer_bench and
passes it here. For every row the C++ program times Vorn (evolve the tableau once, then the shots,
every qubit measured, one shot after another) and writes the circuit in Stim's language; this
script then gives Stim the same work: the whole circuit at once to one TableauSimulator, then for
every shot a copy of it on which every qubit is measured. Every figure is the best of REPEATS runs
(Stim's: of as many as fit in 30 s, at least one). Processor time is the figure held against the
goal, since the machine these run on is usually shared; wall time is shown beside it.

Goal: Vorn's total (evolve + shots) within 1.5x of Stim's on every row.
"""

import os
import subprocess
import sys
import tempfile
import time

GOAL = 1.5


def best_seconds(repeats, f, budget=30.0):
    """Best processor time and best wall time of `repeats` runs (fewer once `budget` seconds of
    wall time are spent, but at least one): on a machine shared with other work, wall time mostly
    measures how long the thread waited for a core."""
    cpu, wall = float("inf"), float("inf")
    spent = 0.0
    for _ in range(repeats):
        if spent > budget:
            break
        start, cpu_start = time.perf_counter(), time.thread_time()
        f()
        cpu = min(cpu, time.thread_time() - cpu_start)
        wall = min(wall, time.perf_counter() - start)
        spent += time.perf_counter() - start
    return cpu, wall


def stim_times(path, n, shots, repeats):
    try:
        import stim
    except ImportError as error:
        raise SystemExit("this benchmark needs Stim: pip install -r bench/requirements.txt") from error
    with open(path) as f:
        circuit = stim.Circuit(f.read())
    qubits = list(range(n))
    simulator = None

    def evolve():
        nonlocal simulator
        simulator = stim.TableauSimulator()
        simulator.set_num_qubits(n)
        simulator.do_circuit(circuit)

    def run_shots():
        for _ in range(shots):
            simulator.copy().measure_many(*qubits)

    return best_seconds(repeats, evolve), best_seconds(repeats, run_shots)


def ms(seconds):
    return f"{seconds * 1e3:.1f} ms"


def main():
    if len(sys.argv) < 2:
        raise SystemExit("usage: stabilizer_vs_stim.py PATH_TO_stabilizer_bench [REPEATS] [ROW...]")
    program = sys.argv[1]
    repeats = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    rows = sys.argv[3:]
    import stim

    print(f"Stim {stim.__version__}; best of {repeats}; load average {os.getloadavg()[0]:.1f} at start")
    print(f"Goal: Vorn total within {GOAL}x of Stim total on every row (processor time)\n")
    header = (
        "| row | qubits | gates | shots | Vorn evolve | Vorn shots | Stim evolve | Stim shots "
        "| Vorn / Stim (processor) | Vorn / Stim (wall) |"
    )
    print(header)
    print("|---" * (header.count("|") - 1) + "|")
    with tempfile.TemporaryDirectory() as directory:
        run = subprocess.Popen([program, directory, str(repeats), *rows], stdout=subprocess.PIPE, text=True)
        for line in run.stdout:
            fields = line.split("\t")
            name, n, gates, shots = fields[0], int(fields[1]), int(fields[2]), int(fields[3])
            vorn_evolve, vorn_shots, vorn_evolve_wall, vorn_shots_wall = map(float, fields[4:8])
            (stim_evolve, stim_evolve_wall), (stim_shots, stim_shots_wall) = stim_times(
                os.path.join(directory, name + ".stim"), n, shots, repeats
            )
            ratio = (vorn_evolve + vorn_shots) / (stim_evolve + stim_shots)
            wall_ratio = (vorn_evolve_wall + vorn_shots_wall) / (stim_evolve_wall + stim_shots_wall)
            mark = "" if ratio <= GOAL else " (missed)"
            print(
                f"| {name} | {n} | {gates} | {shots} | {ms(vorn_evolve)} | {ms(vorn_shots)} "
                f"| {ms(stim_evolve)} | {ms(stim_shots)} | {ratio:.2f}x{mark} | {wall_ratio:.2f}x |",
                flush=True,
            )
        if run.wait() != 0:
            raise SystemExit(f"{program} failed")
    print(f"\nload average {os.getloadavg()[0]:.1f} at end")


if __name__ == "__main__":
    main()
