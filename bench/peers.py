"""Whole-circuit timings of Vorn beside other simulators, on the same circuits and thread counts.

Run with `bash scripts/bench_peers.sh` (it installs the peers from bench/requirements-peers.txt into
.venv-bench and builds Vorn there), or directly with that environment's Python:

    python bench/peers.py                        # everything: 20, 24 and 26 qubits, 1 and 2 threads
    python bench/peers.py --sizes 20 24 --threads 1
    python bench/peers.py --single               # single precision: 20, 24, 26 and 28 qubits

Every (simulator, circuit, size, threads) runs in a process of its own, so that one simulator's
memory, thread pool or library state never meets another's. A run is the simulation from the zero
state to the final state vector (allocation included, circuit construction excluded); the figure is
the best of three runs, or of fewer when one run takes longer than --long seconds. The table gives
each peer's time as a ratio to Vorn's wide-fusion time: above 1 means Vorn is faster.

Goal: with fusion="wide", the random circuit and the QFT at 24 and 26 qubits no slower than qsim
(single precision) and at least 2x faster than Qiskit Aer and Qulacs, on 1 and 2 threads.

With --single, the table is of single precision: Vorn with precision="single" (wide fusion) is the
base, beside Vorn's own double precision, qsim, Aer with precision="single" and PennyLane Lightning
with complex64 amplitudes (where installed). Goals, on the random circuit at 24 qubits and above:
Vorn double / Vorn single >= 1.6x and qsim / Vorn single >= 1.8x.

Structure: a circuit is a list of neutral operations (name, qubits, angles) made by a function in
CIRCUITS; each simulator is a class with a `build` (operations -> its own circuit) and a `run`
(its circuit -> seconds). Rows are (family, circuit) pairs: the state-vector family compares the
state-vector simulators; a stabilizer family (Clifford circuits, Stim beside Vorn's tableau) adds
its own circuits and simulators to the same tables.
"""

import argparse
import cmath
import json
import math
import os
import random
import subprocess
import sys
import time

# ---------------------------------------------------------------------------------------------
# Circuits: lists of (name, qubits, angles).


def qft(n):
    ops = []
    for j in reversed(range(n)):
        ops.append(("h", (j,), ()))
        for k in reversed(range(j)):
            ops.append(("cp", (k, j), (math.pi / 2 ** (j - k),)))
    return ops


def random_depth20(n, depth=20, seed=1234):
    """A random u on every qubit, then a brick layer of cx (pairs from qubit 0, then from qubit 1)."""
    rng = random.Random(seed)
    ops = []
    for layer in range(depth):
        for q in range(n):
            ops.append(("u", (q,), tuple(rng.uniform(0, 2 * math.pi) for _ in range(3))))
        for q in range(layer % 2, n - 1, 2):
            ops.append(("cx", (q, q + 1), ()))
    return ops


CIRCUITS = {"qft": qft, "random20": random_depth20}

# (family, circuit) rows, in table order.
ROWS = [("statevector", "qft"), ("statevector", "random20")]


# ---------------------------------------------------------------------------------------------
# Simulators. `precision` is printed in the table; `family` says which rows they take part in.


def _u_matrix(theta, phi, lam):
    c, s = math.cos(theta / 2), math.sin(theta / 2)
    return [[c, -cmath.exp(1j * lam) * s], [cmath.exp(1j * phi) * s, cmath.exp(1j * (phi + lam)) * c]]


class Vorn:
    name, precision, family = "vorn", "double", "statevector"

    def __init__(self, threads, fusion="wide"):
        import vorn

        self.vorn = vorn
        self.fusion = fusion
        self.options = {"fusion": fusion}
        if self.precision == "single":
            self.options["precision"] = "single"
        vorn.set_num_threads(threads)

    def build(self, ops, n):
        c = self.vorn.Circuit(n)
        for name, qubits, angles in ops:
            getattr(c, name)(*qubits, *angles)
        return c

    # Single precision reaches Python through simulate, whose simulation holds the final state
    # (reading .state would time a copy of it besides).
    def final(self, circuit):
        if self.precision == "single":
            return self.vorn.simulate(circuit, method="statevector", **self.options)
        return self.vorn.run(circuit, **self.options)

    def run(self, circuit):
        start = time.perf_counter()
        self.final(circuit)
        return time.perf_counter() - start

    def state(self, circuit):
        s = self.final(circuit)
        s = s.state if self.precision == "single" else s
        return [s[i] for i in range(len(s))]


class VornExact(Vorn):
    name = "vorn exact"

    def __init__(self, threads):
        super().__init__(threads, fusion="exact")


class VornSingle(Vorn):
    name, precision = "vorn single", "single"


class Aer:
    name, precision, family = "qiskit-aer", "double", "statevector"

    def __init__(self, threads):
        from qiskit_aer import AerSimulator

        self.sim = AerSimulator(method="statevector", precision=self.precision, max_parallel_threads=threads)

    def build(self, ops, n):
        from qiskit import QuantumCircuit

        c = QuantumCircuit(n)
        for name, qubits, angles in ops:
            getattr(c, name)(*angles, *qubits)
        c.save_statevector()
        return c

    def run(self, circuit):
        start = time.perf_counter()
        result = self.sim.run(circuit, shots=1).result()
        elapsed = time.perf_counter() - start
        if not result.success:
            raise RuntimeError(result.status)
        return elapsed

    def state(self, circuit):
        import numpy as np

        return list(np.asarray(self.sim.run(circuit, shots=1).result().get_statevector()))


class AerSingle(Aer):
    name, precision = "qiskit-aer single", "single"


class Lightning:
    """PennyLane Lightning's CPU state vector with complex64 amplitudes, through a QNode that returns
    the state (its own gate kernels; no fusion)."""

    name, precision, family = "lightning", "single", "statevector"

    def __init__(self, threads):
        import numpy as np
        import pennylane as qml

        self.qml, self.np = qml, np  # threads: OMP_NUM_THREADS, set for the worker process

    def build(self, ops, n):
        qml = self.qml
        device = qml.device("lightning.qubit", wires=n, c_dtype=self.np.complex64)

        def circuit():
            for name, qubits, angles in ops:
                if name == "h":
                    qml.Hadamard(wires=qubits[0])
                elif name == "cx":
                    qml.CNOT(wires=list(qubits))
                elif name == "cp":
                    qml.ControlledPhaseShift(angles[0], wires=list(qubits))
                elif name == "u":
                    qml.U3(*angles, wires=qubits[0])
                else:
                    raise ValueError(name)
            return qml.state()

        return (n, qml.QNode(circuit, device))

    def run(self, built):
        start = time.perf_counter()
        built[1]()
        return time.perf_counter() - start

    def state(self, built):
        n, qnode = built
        vector = qnode()
        # Wire 0 is the most significant bit, as in Cirq.
        return [vector[int(format(i, f"0{n}b")[::-1], 2)] for i in range(len(vector))]


class Qulacs:
    name, precision, family = "qulacs", "double", "statevector"

    def __init__(self, threads):
        import qulacs

        self.qulacs = qulacs  # threads: OMP_NUM_THREADS, set for the worker process

    def build(self, ops, n):
        from qulacs import QuantumCircuit, gate

        c = QuantumCircuit(n)
        for name, qubits, angles in ops:
            if name == "h":
                c.add_H_gate(qubits[0])
            elif name == "cx":
                c.add_CNOT_gate(*qubits)
            elif name == "u":
                c.add_gate(gate.DenseMatrix(qubits[0], _u_matrix(*angles)))
            elif name == "cp":
                phase = gate.to_matrix_gate(gate.U1(qubits[1], angles[0]))
                phase.add_control_qubit(qubits[0], 1)
                c.add_gate(phase)
            else:
                raise ValueError(name)
        return (n, c)

    def run(self, built):
        n, circuit = built
        start = time.perf_counter()
        state = self.qulacs.QuantumState(n)
        circuit.update_quantum_state(state)
        return time.perf_counter() - start

    def state(self, built):
        n, circuit = built
        state = self.qulacs.QuantumState(n)
        circuit.update_quantum_state(state)
        return list(state.get_vector())


class Qsim:
    name, precision, family = "qsim", "single", "statevector"

    def __init__(self, threads):
        import qsimcirq

        # Blocks of up to 4 qubits: the fastest of qsim's fusion widths on this machine.
        self.sim = qsimcirq.QSimSimulator(qsimcirq.QSimOptions(cpu_threads=threads, max_fused_gate_size=4))

    def build(self, ops, n):
        import cirq

        qubits = cirq.LineQubit.range(n)
        moments = []
        for name, qs, angles in ops:
            targets = [qubits[q] for q in qs]
            if name == "h":
                moments.append(cirq.H(*targets))
            elif name == "cx":
                moments.append(cirq.CNOT(*targets))
            elif name == "cp":
                moments.append(cirq.CZPowGate(exponent=angles[0] / math.pi)(*targets))
            elif name == "u":
                import numpy as np

                moments.append(cirq.MatrixGate(np.array(_u_matrix(*angles)))(*targets))
            else:
                raise ValueError(name)
        return cirq.Circuit(moments)

    def run(self, circuit):
        start = time.perf_counter()
        self.sim.simulate(circuit)
        return time.perf_counter() - start

    def state(self, circuit):
        vector = self.sim.simulate(circuit).final_state_vector
        n = len(circuit.all_qubits())
        # Cirq puts qubit 0 in the most significant bit; Vorn in the least.
        return [vector[int(format(i, f"0{n}b")[::-1], 2)] for i in range(len(vector))]


SIMULATORS = {cls.name: cls for cls in (Vorn, VornExact, VornSingle, Qsim, Aer, AerSingle, Lightning, Qulacs)}
# The columns of the two tables, the base first.
DOUBLE_SIMULATORS = ["vorn", "vorn exact", "qsim", "qiskit-aer", "qulacs"]
SINGLE_SIMULATORS = ["vorn single", "vorn", "qsim", "qiskit-aer single", "lightning"]


# ---------------------------------------------------------------------------------------------
# One measurement, in a process of its own.


def worker(sim_name, circuit_name, n, threads, long_seconds):
    sim = SIMULATORS[sim_name](threads)
    built = sim.build(CIRCUITS[circuit_name](n), n)
    times = []
    for _ in range(3):
        times.append(sim.run(built))
        if times[-1] > long_seconds:
            break
    print(json.dumps({"best": min(times), "runs": len(times)}))


def check(n):
    """|<vorn|peer>|^2 of every simulator's final state on every circuit at n qubits: 1 when both
    simulate the same circuit."""
    for circuit in CIRCUITS:
        ops = CIRCUITS[circuit](n)
        vorn = Vorn(1)
        reference = vorn.state(vorn.build(ops, n))
        for name, cls in SIMULATORS.items():
            if cls.family != "statevector" or not available(name):
                continue
            sim = cls(1)
            state = sim.state(sim.build(ops, n))
            overlap = abs(sum(a.conjugate() * b for a, b in zip(reference, state))) ** 2
            print(f"{circuit} {n} qubits, {name}: fidelity to vorn {overlap:.7f}")


def measure(sim_name, circuit_name, n, threads, long_seconds):
    env = dict(os.environ, OMP_NUM_THREADS=str(threads), VORN_NUM_THREADS=str(threads))
    args = [
        sys.executable,
        __file__,
        "--worker",
        sim_name,
        circuit_name,
        str(n),
        str(threads),
        str(long_seconds),
    ]
    done = subprocess.run(args, check=False, env=env, capture_output=True, text=True)
    if done.returncode != 0:
        lines = (done.stderr.strip() or "failed").splitlines()
        return {"error": lines[-1] if lines else "failed"}
    return json.loads(done.stdout.strip().splitlines()[-1])


def available(sim_name):
    module = {
        "vorn": "vorn",
        "vorn exact": "vorn",
        "vorn single": "vorn",
        "qiskit-aer": "qiskit_aer",
        "qiskit-aer single": "qiskit_aer",
        "lightning": "pennylane_lightning",
        "qulacs": "qulacs",
        "qsim": "qsimcirq",
    }
    try:
        __import__(module.get(sim_name, sim_name))
        return True
    except ImportError:
        return False


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--single", action="store_true", help="the single-precision table (base: vorn single)")
    parser.add_argument("--sizes", type=int, nargs="+")
    parser.add_argument("--threads", type=int, nargs="+", default=[1, 2])
    parser.add_argument("--circuits", nargs="+", default=[c for _, c in ROWS])
    parser.add_argument("--sims", nargs="+")
    parser.add_argument(
        "--exact-max", type=int, default=24, help="largest size for the exact-rule column (it takes minutes)"
    )
    parser.add_argument("--long", type=float, default=60.0, help="stop repeating after a run this long (s)")
    parser.add_argument("--check", type=int, help="only compare final states at this size")
    args = parser.parse_args()
    if args.check:
        check(args.check)
        return
    if args.sizes is None:
        args.sizes = [20, 24, 26, 28] if args.single else [20, 24, 26]
    if args.sims is None:
        args.sims = SINGLE_SIMULATORS if args.single else DOUBLE_SIMULATORS
    base_name = "vorn single" if args.single else "vorn"
    if base_name not in args.sims:
        args.sims = [base_name] + args.sims

    sims = [s for s in args.sims if s in SIMULATORS]
    missing = [s for s in sims if not available(s)]
    for s in missing:
        print(f"{s}: not installed, left out")
    sims = [s for s in sims if s not in missing]
    load = os.getloadavg()
    print(f"load average at start: {load[0]:.2f} {load[1]:.2f} {load[2]:.2f}; {os.cpu_count()} cpus")
    print("precision: " + ", ".join(f"{s} {SIMULATORS[s].precision}" for s in sims))
    print(
        f"time of {base_name} with fusion='wide'; every other column is that simulator's time / {base_name}'s "
        "(>1: Vorn faster)"
    )
    header = ["circuit", "qubits", "threads", f"{base_name} (s)"] + [s for s in sims if s != base_name]
    print("| " + " | ".join(header) + " |")
    print("|" + "---|" * len(header))
    # Smaller sizes first, so that a long run has its quick rows to show early.
    for n in args.sizes:
        for family, circuit in ROWS:
            if circuit not in args.circuits:
                continue
            for threads in args.threads:
                results = {}
                for s in sims:
                    if s == "vorn exact" and n > args.exact_max:
                        continue
                    if SIMULATORS[s].family == family:
                        results[s] = measure(s, circuit, n, threads, args.long)
                base = results.get(base_name, {}).get("best")
                cells = [circuit, str(n), str(threads), f"{base:.3f}" if base else "-"]
                for s in sims:
                    if s == base_name:
                        continue
                    r = results.get(s)
                    if r is None:
                        cells.append("")
                    elif "error" in r:
                        cells.append("error: " + r["error"][:40])
                    else:
                        mark = "" if r["runs"] == 3 else f" ({r['runs']} run)"
                        ratio = f"{r['best'] / base:.2f}x" if base else "-"
                        cells.append(f"{ratio} ({r['best']:.3f} s){mark}")
                print("| " + " | ".join(cells) + " |", flush=True)
    load = os.getloadavg()
    print(f"load average at end: {load[0]:.2f} {load[1]:.2f} {load[2]:.2f}")


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1] == "--worker":
        worker(sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5]), float(sys.argv[6]))
    else:
        main()
