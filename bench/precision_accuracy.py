"""Single precision against double precision on layered random circuits: the table of
docs/guide/precision.md.

    .venv/bin/python bench/precision_accuracy.py                 # 8 to 20 qubits, depth 10 to 100
    .venv/bin/python bench/precision_accuracy.py --sizes 12 --depths 50

For each circuit (a random u on every qubit, then a brick of cx, `depth` times) it runs wide fusion
in both precisions and prints the worst-case bound e = sqrt(2) (2^k + 1) u P (k = 6, P = the gate
count, u = 2^-24) beside what was measured: ||psi_single - psi_double||, 1 - F, and the total
variation distance of the probabilities, with the goal 1 - F <= depth x 2^-23.
"""

import argparse
import math
import random

import numpy as np

import vorn

U = 2.0**-24


def layered(n, depth, seed):
    rng = random.Random(seed)
    c = vorn.Circuit(n)
    for layer in range(depth):
        for q in range(n):
            c.u(q, *(rng.uniform(0, 2 * math.pi) for _ in range(3)))
        for q in range(layer % 2, n - 1, 2):
            c.cx(q, q + 1)
    return c


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--sizes", type=int, nargs="+", default=[8, 12, 16, 20])
    parser.add_argument("--depths", type=int, nargs="+", default=[10, 50, 100])
    parser.add_argument("--fusion", default="wide")
    args = parser.parse_args()
    print("| qubits | depth | passes bound P | e (worst case) | measured ‖ψ_s − ψ_d‖ | measured 1 − F | "
          "measured total variation |")
    print("| --- | --- | --- | --- | --- | --- | --- |")
    for n in args.sizes:
        for depth in args.depths:
            circuit = layered(n, depth, seed=n * 1000 + depth)
            gates = n * depth + sum(len(range(layer % 2, n - 1, 2)) for layer in range(depth))
            bound = math.sqrt(2) * (2**6 + 1) * U * gates
            single_state = vorn.simulate(circuit, method="statevector", fusion=args.fusion, precision="single").state
            single = np.asarray(single_state).astype(np.complex128)
            double = np.asarray(vorn.run(circuit, args.fusion))
            error = np.linalg.norm(single - double)
            overlap = abs(np.vdot(double, single)) ** 2
            infidelity = 1 - overlap / (np.vdot(single, single).real * np.vdot(double, double).real)
            variation = 0.5 * np.abs(np.abs(single) ** 2 - np.abs(double) ** 2).sum()
            goal = "met" if infidelity <= depth * 2.0**-23 else "MISSED"
            print(f"| {n} | {depth} | {gates} | {bound:.1e} | {error:.1e} | {max(infidelity, 0.0):.1e} ({goal}) | "
                  f"{variation:.1e} |", flush=True)


if __name__ == "__main__":
    main()
