"""Counts of a GHZ circuit that Qiskit transpiled to rz, sx and cx, on the stabilizer tableau.

Run with `.venv/bin/python bench/transpiled_ghz.py` after `bash scripts/test.sh` (which installs
qiskit into .venv). Hardware-basis files spell h as rz(pi/2) sx rz(pi/2); vorn.counts and
vorn.simulate run rotations by multiples of pi/2 on the tableau, so such a circuit costs what the
same circuit built from h and cx costs, where the state vector could not hold it at all.

The circuit is read twice, with vorn.from_qiskit and from Qiskit's OpenQASM 2 text with
vorn.from_qasm(text, dialect="standard"). Each figure is the best of `--repeat` runs.

Goals, measured in this run:
- the 1,000-qubit circuit counts in well under a second: vorn.counts < 1 s;
- the transpiled circuit costs about what the h/cx circuit costs: ratio <= 1.5.
"""

import argparse
import time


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
        from qiskit import QuantumCircuit, qasm2, transpile
    except ImportError as error:
        raise SystemExit("the benchmark needs qiskit: pip install -r bench/requirements.txt") from error

    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--qubits", default="40,1000", help="qubit counts, comma separated")
    parser.add_argument("--shots", type=int, default=1024)
    parser.add_argument("--repeat", type=int, default=3)
    args = parser.parse_args()

    print(f"{'qubits':>7} {'read':>9} {'method':>11} {'counts s':>9} {'h/cx s':>9} {'ratio':>6}  outcomes")
    for n in (int(q) for q in args.qubits.split(",")):
        qc = QuantumCircuit(n)
        qc.h(0)
        for q in range(n - 1):
            qc.cx(q, q + 1)
        qc.measure_all()
        transpiled = transpile(qc, basis_gates=["rz", "sx", "cx"], optimization_level=1)

        native = vorn.Circuit(n)
        native.h(0)
        for q in range(n - 1):
            native.cx(q, q + 1)
        native.measure_all()
        baseline, _ = best(lambda c=native: vorn.counts(c, shots=args.shots, seed=1), args.repeat)

        readers = {
            "from_qiskit": lambda t=transpiled: vorn.from_qiskit(t),
            "qasm": lambda t=transpiled: vorn.from_qasm(qasm2.dumps(t), dialect="standard"),
        }
        for name, read in readers.items():
            circuit = read()
            seconds, counts = best(lambda c=circuit: vorn.counts(c, shots=args.shots, seed=1), args.repeat)
            method = vorn.simulate(circuit).name
            outcomes = ", ".join(
                f"{bits[:3]}..{bits[-3:]}: {count}" for bits, count in sorted(counts.items())
            )
            print(
                f"{n:>7} {name:>9} {method:>11} {seconds:>9.4f} {baseline:>9.4f} "
                f"{seconds / baseline:>6.2f}  {outcomes}"
            )


if __name__ == "__main__":
    main()
