"""Dynamic circuits, 1000 shots each: Vorn's shot-by-shot simulation beside Qiskit Aer's.

Every circuit is written once as standard OpenQASM 2.0 and read by both simulators, so both
simulate the same file. Timed: Vorn's counts() on the parsed circuit, and Aer's run().result() on
the circuit already transpiled for it (parsing and transpiling stay outside the clock on both sides).
Each figure is the median of --repeat runs, or a single run (marked *) when the first one takes
longer than --long seconds (Aer walks the 21-qubit chain's whole state in every shot: minutes per
run). Goal: Vorn no slower than Aer (ratio <= 1.0).

    bash scripts/bench_dynamic.sh [--repeat 5] [--threads 2] [--long 30] [--only teleportation]
"""

import argparse
import statistics
import time

import vorn

HEAD = 'OPENQASM 2.0;\ninclude "qelib1.inc";\n'


def teleport_chain(hops):
    """A state teleported hop by hop along a chain of 2 * hops + 1 qubits."""
    n = 2 * hops + 1
    lines = [f"qreg q[{n}];"] + [f"creg m{k}[2];" for k in range(hops)] + ["creg out[1];"]
    lines.append("u3(1.1,0.4,-0.7) q[0];")
    for k in range(hops):
        src, mid, dst = 2 * k, 2 * k + 1, 2 * k + 2
        lines += [
            f"h q[{mid}];",
            f"cx q[{mid}],q[{dst}];",
            f"cx q[{src}],q[{mid}];",
            f"h q[{src}];",
            f"measure q[{src}] -> m{k}[0];",
            f"measure q[{mid}] -> m{k}[1];",
            f"if(m{k}==2) x q[{dst}];",
            f"if(m{k}==3) y q[{dst}];",
            f"if(m{k}==1) z q[{dst}];",
        ]
    lines.append(f"measure q[{n - 1}] -> out[0];")
    return HEAD + "\n".join(lines) + "\n"


def syndrome_rounds(data, rounds):
    """A bit-flip repetition code: each round measures the neighbouring parities into fresh ancillas,
    resets them, and corrects the first data qubit when the first parity fires."""
    anc = data - 1
    lines = [f"qreg d[{data}];", f"qreg a[{anc}];"]
    lines += [f"creg s{r}[{anc}];" for r in range(rounds)] + [f"creg out[{data}];"]
    lines += [f"rx(0.3) d[{i}];" for i in range(data)]
    for r in range(rounds):
        for i in range(anc):
            lines += [f"cx d[{i}],a[{i}];", f"cx d[{i + 1}],a[{i}];"]
        lines.append(f"measure a -> s{r};")
        lines.append("reset a;")
        lines.append(f"if(s{r}==1) x d[0];")
        lines += [f"rx(0.1) d[{i}];" for i in range(data)]
    lines.append("measure d -> out;")
    return HEAD + "\n".join(lines) + "\n"


def iterative_phase_estimation(bits, phase=0.3671):
    """One ancilla measured and reset per bit, later rounds corrected by the bits read so far."""
    import math

    lines = ["qreg a[1];", "qreg tgt[1];", f"creg c[{bits}];", "x tgt[0];"]
    for k in range(bits):
        power = 2 ** (bits - 1 - k)
        lines += ["h a[0];", f"cu1({2 * math.pi * phase * power!r}) a[0],tgt[0];"]
        for value in range(1, 2**k):
            correction = -2 * math.pi * sum(((value >> j) & 1) / 2 ** (k - j + 1) for j in range(k))
            lines.append(f"if(c=={value}) u1({correction!r}) a[0];")
        lines += ["h a[0];", f"measure a[0] -> c[{k}];", "reset a[0];"]
    return HEAD + "\n".join(lines) + "\n"


CASES = [
    ("teleportation chain, 5 hops (11 qubits)", teleport_chain(5)),
    ("teleportation chain, 10 hops (21 qubits)", teleport_chain(10)),
    ("syndrome rounds, 9 data + 8 ancillas, 10 rounds", syndrome_rounds(9, 10)),
    ("iterative phase estimation, 6 bits", iterative_phase_estimation(6)),
]


def median_time(call, repeat, long):
    """The median of `repeat` runs, and whether it is a single run cut short for taking over `long` s."""
    times = []
    for _ in range(repeat):
        start = time.perf_counter()
        call()
        times.append(time.perf_counter() - start)
        if times[0] > long:
            return times[0], True
    return statistics.median(times), False


def main():
    parser = argparse.ArgumentParser(
        description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter
    )
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--threads", type=int, default=2)
    parser.add_argument("--shots", type=int, default=1000)
    parser.add_argument("--long", type=float, default=30.0, help="seconds past which one run is enough")
    parser.add_argument("--only", default="", help="run only the circuits whose name contains this text")
    args = parser.parse_args()
    try:
        import qiskit
        from qiskit_aer import AerSimulator
    except ImportError as error:
        raise SystemExit(
            f"this benchmark needs qiskit and qiskit-aer (pip install -r bench/requirements.txt): {error}"
        )

    vorn.set_num_threads(args.threads)
    aer = AerSimulator(method="statevector", max_parallel_threads=args.threads)
    print(f"{args.shots} shots, {args.threads} threads, median of {args.repeat}; goal: ratio Vorn/Aer <= 1.0")
    print(f"{'circuit':50} {'Vorn ms':>10} {'Aer ms':>10} {'ratio':>7}", flush=True)
    for name, text in CASES:
        if args.only not in name:
            continue
        circuit = vorn.from_qasm(text, dialect="standard")
        compiled = qiskit.transpile(qiskit.QuantumCircuit.from_qasm_str(text), aer)
        ours, ours_cut = median_time(
            lambda c=circuit: vorn.counts(c, shots=args.shots, seed=1), args.repeat, args.long
        )
        theirs, theirs_cut = median_time(
            lambda c=compiled: aer.run(c, shots=args.shots, seed_simulator=1).result(),
            args.repeat,
            args.long,
        )
        marks = ["*" if cut else " " for cut in (ours_cut, theirs_cut)]
        print(
            f"{name:50} {ours * 1e3:9.2f}{marks[0]} {theirs * 1e3:9.2f}{marks[1]} {ours / theirs:7.3f}",
            flush=True,
        )


if __name__ == "__main__":
    main()
