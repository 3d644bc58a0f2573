"""A tour of Vorn: circuits, diagrams, states, shots, expectation values, probes, OpenQASM, and a
histogram of counts saved as a PNG."""

import argparse
import math
from pathlib import Path

import vorn

# Where the demo command (scripts/demo.sh) builds everything.
BUILD_DIR = Path(__file__).resolve().parents[1] / "build" / "dev"


def heading(title):
    print()
    print(f"== {title} " + "=" * max(0, 70 - len(title)))


def bell_pair():
    heading("Bell pair")
    bell = vorn.Circuit(2, "bell")
    bell.h(0)
    bell.cx(control=0, target=1)
    print(bell)
    print(vorn.run(bell))
    bell.measure_all()
    print(bell)
    shots = [vorn.sample(bell, seed=seed) for seed in range(8)]
    print("shots (seeds 0-7):", " ".join("".join(map(str, reversed(shot))) for shot in shots))
    print("back end chosen by 'auto':", vorn.chosen_method(bell))
    return bell


def ghz():
    heading("GHZ state on 3 qubits, and on 1000 with the stabilizer back end")
    small = vorn.Circuit(3, "ghz")
    small.h(0)
    for q in range(2):
        small.cx(q, q + 1)
    print(small)
    print(vorn.run(small))

    big = vorn.Circuit(1000, "ghz1000")
    big.h(0)
    for q in range(999):
        big.cx(q, q + 1)
    big.measure_all()
    for seed in (1, 2):
        shot = vorn.sample(big, seed=seed)
        print(f"seed {seed}: {len(shot)} bits, all equal to {shot[0]}: {len(set(shot)) == 1}")
    print("<X...X> =", vorn.expval(big, "X" * 1000), "via", vorn.chosen_method(big))


def qft(n=3, x=5):
    heading(f"Quantum Fourier transform of |{x:0{n}b}⟩")
    circuit = vorn.Circuit(n, "qft")
    for q in range(n):
        if x >> q & 1:
            circuit.x(q)
    circuit.barrier("input")
    for target in reversed(range(n)):
        circuit.h(target)
        for control in reversed(range(target)):
            circuit.cp(control, target, math.pi / 2 ** (target - control))
    for q in range(n // 2):
        circuit.swap(q, n - 1 - q)
    circuit.ry(0, math.pi / 3)
    print(circuit)
    print(vorn.run(circuit))
    print("back end chosen by 'auto':", vorn.chosen_method(circuit))
    return circuit


def blocks():
    heading("A composite block and its decomposition")
    entangle = vorn.Circuit(2, "entangle")
    entangle.h(0)
    entangle.cx(0, 1)
    entangle.rz(1, math.pi / 4)
    circuit = vorn.Circuit(3)
    circuit.x(2)
    circuit.append(entangle, [2, 0])
    circuit.append(entangle, [0, 1], "again")
    print(circuit)
    flat = circuit.decompose()
    print("decomposed:")
    print(flat)
    same = max(abs(a - b) for a, b in zip(vorn.run(circuit), vorn.run(flat)))
    print("largest amplitude difference between the two:", same)
    return circuit


def expectation_values(bell):
    heading("Expectation values")
    hamiltonian = [(0.5, "ZZ"), (0.3, "XI"), (-0.2, "YY")]
    for method in ("stabilizer", "statevector"):
        print(
            f"{method:>11}: <ZZ> = {vorn.expval(bell, 'ZZ', method=method)!r},"
            f" <H> = {vorn.expval(bell, hamiltonian, method=method)!r}"
        )
    state = vorn.run(bell)
    print(f"on the state: <XX> = {vorn.expval(state, 'XX')!r}, <H> = {vorn.expval(state, hamiltonian)!r}")
    print("one Born-rule draw of the state (seed 7):", vorn.measure(state, seed=7))


def probes():
    heading("Probed run")
    circuit = vorn.Circuit(2)
    circuit.h(0)
    circuit.probe("split")
    circuit.cx(0, 1)
    circuit.probe()
    circuit.t(1)
    print(circuit)
    run = vorn.run_with_probes(circuit)
    for label, state in run.probes:
        print(f"at {label}:")
        print(state)
    print("final:")
    print(run.final)


def qasm_round_trip(circuit):
    heading("OpenQASM 2.0 round trip")
    text = vorn.to_qasm(circuit)
    print(text)
    back = vorn.from_qasm(text)
    difference = max(abs(a - b) for a, b in zip(vorn.run(circuit), vorn.run(back)))
    print("largest amplitude difference after the round trip:", difference)


def threads():
    heading("Threads")
    print("state-vector threads:", vorn.num_threads())
    vorn.set_num_threads(2)
    wide = vorn.Circuit(16)
    for q in range(16):
        wide.h(q)
        wide.rz(q, 0.1 * q)
    state = vorn.run(wide)
    print(
        f"16 qubits with {vorn.num_threads()} threads: {len(state)} amplitudes,"
        f" |amp[0]| = {abs(state[0]):.6f}"
    )
    vorn.set_num_threads(1)
    print("back to", vorn.num_threads(), "thread")


def histogram(path):
    heading("A histogram of counts")
    circuit = vorn.Circuit(3, "histogram")
    circuit.h(0)
    circuit.cx(0, 1)
    circuit.ry(2, 1.1)
    circuit.cry(2, 0, 0.9)
    circuit.measure_all()
    print(circuit)
    counts = vorn.counts(circuit, shots=4000, seed=2024)
    print("4000 shots (seed 2024):", counts)
    try:
        import matplotlib
    except ImportError:
        print("matplotlib is not installed (pip install matplotlib), so no picture")
        return
    matplotlib.use("Agg")
    ax = vorn.plot_counts(counts, title="Counts of 4000 shots (seed 2024)")
    path.parent.mkdir(parents=True, exist_ok=True)
    ax.figure.savefig(path, dpi=110, bbox_inches="tight")
    print(f"histogram saved to {path}")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument(
        "--histogram",
        type=Path,
        default=BUILD_DIR / "demo_counts.png",
        help="where to save the PNG histogram of counts (default: %(default)s)",
    )
    args = parser.parse_args()
    print(vorn.__doc__)
    bell = bell_pair()
    ghz()
    qft()
    composite = blocks()
    expectation_values(bell)
    probes()
    qasm_round_trip(composite)
    threads()
    histogram(args.histogram)


if __name__ == "__main__":
    main()
