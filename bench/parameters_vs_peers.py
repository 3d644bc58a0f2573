"""Parameterised circuits: rebinding, sweeps, gradients and per-call overhead, with peers in one run.

Run with `bash scripts/bench_parameters.sh` (makes .venv-bench with bench/requirements-parameters.txt:
Qulacs, PennyLane with lightning.qubit, Qiskit Aer). Each figure is the best of `--repeat` runs and
is printed beside its goal as a ratio to a baseline measured in the same run:

- rebinding, a 20-qubit hardware-efficient ansatz (ry/rz layers and cx ladders, 10 layers, 400
  parameters) with a 40-term Hamiltonian: sim.expval at new values <= 1.05x vorn.run of the bound
  circuit plus vorn.expval, and faster than Qulacs' set_parameter + update_quantum_state +
  expectation;
- sweeps, 1000 settings of a 12-qubit QAOA at p=4 with its cost Hamiltonian: vorn.expval_sweep at
  least 5x faster than a Python loop of Aer's EstimatorV2, and faster than Qulacs in a loop;
- gradients, the 20-qubit ansatz and its 40-term Hamiltonian: the adjoint gradient <= 3x one
  expectation value, and faster than lightning.qubit's adjoint method and Qulacs' backprop;
- per-call overhead: a 4-qubit, 20-gate circuit's sim.expval(H, values) under 10 microseconds.
"""

import argparse
import os
import time

import numpy as np
import vorn


def best(call, repeat):
    times = []
    for _ in range(repeat):
        start = time.perf_counter()
        call()
        times.append(time.perf_counter() - start)
    return min(times)


def row(name, seconds, goal_text, ratio, goal):
    verdict = "meets" if ratio <= goal else "MISSES"
    print(f"{name:<58} {seconds * 1e3:>11.3f} ms   {goal_text:<40} ratio {ratio:7.3f}  ({verdict} <= {goal})")


# --- circuits ------------------------------------------------------------------------------------


def hea(n, layers):
    """ry/rz on every qubit, then a cx ladder, `layers` times: 2 n layers parameters."""
    theta = vorn.ParameterVector("t", 2 * n * layers)
    c = vorn.Circuit(n)
    k = 0
    for _ in range(layers):
        for q in range(n):
            c.ry(q, theta[k])
            c.rz(q, theta[k + 1])
            k += 2
        for q in range(n - 1):
            c.cx(q, q + 1)
    return c


def hamiltonian40(n):
    """19 ZZ neighbours, 20 X, one Z: 40 terms on 20 qubits."""
    terms = []
    for i in range(n - 1):
        p = ["I"] * n
        p[n - 1 - i] = p[n - 2 - i] = "Z"
        terms.append((0.5 + 0.01 * i, "".join(p)))
    for i in range(n):
        p = ["I"] * n
        p[n - 1 - i] = "X"
        terms.append((-0.3 - 0.01 * i, "".join(p)))
    p = ["I"] * n
    p[n - 1] = "Z"
    terms.append((0.7, "".join(p)))
    return terms[:40]


def ring(n):
    return [(i, (i + 1) % n) for i in range(n)] + [(i, (i + n // 2) % n) for i in range(0, n, 3)]


def qaoa(n, p):
    gamma, beta = vorn.ParameterVector("g", p), vorn.ParameterVector("b", p)
    c = vorn.Circuit(n)
    c.h(list(range(n)))
    for layer in range(p):
        for a, b in ring(n):
            c.rzz(a, b, gamma[layer])
        for q in range(n):
            c.rx(q, 2 * beta[layer])
    return c


def cost_hamiltonian(n):
    terms = []
    for a, b in ring(n):
        s = ["I"] * n
        s[n - 1 - a] = s[n - 1 - b] = "Z"
        terms.append((0.5, "".join(s)))
    return terms


# --- peers ---------------------------------------------------------------------------------------


def qulacs_observable(terms, n):
    from qulacs import Observable

    obs = Observable(n)
    for c, p in terms:
        text = " ".join(f"{letter} {n - 1 - i}" for i, letter in enumerate(p) if letter != "I")
        obs.add_operator(c, text)
    return obs


def qulacs_hea(n, layers):
    from qulacs import ParametricQuantumCircuit

    c = ParametricQuantumCircuit(n)
    for _ in range(layers):
        for q in range(n):
            c.add_parametric_RY_gate(q, 0.0)
            c.add_parametric_RZ_gate(q, 0.0)
        for q in range(n - 1):
            c.add_CNOT_gate(q, q + 1)
    return c


def qulacs_qaoa(n, p):
    from qulacs import ParametricQuantumCircuit

    c = ParametricQuantumCircuit(n)
    for q in range(n):
        c.add_H_gate(q)
    for _ in range(p):
        for a, b in ring(n):
            c.add_parametric_multi_Pauli_rotation_gate([a, b], [3, 3], 0.0)
        for q in range(n):
            c.add_parametric_RX_gate(q, 0.0)
    return c


def qulacs_expval(circuit, obs, n, values):
    from qulacs import QuantumState

    for i, v in enumerate(values):
        circuit.set_parameter(i, v)
    state = QuantumState(n)
    circuit.update_quantum_state(state)
    return obs.get_expectation_value(state)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--threads", type=int, default=os.cpu_count())
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--qubits", type=int, default=20)
    parser.add_argument("--settings", type=int, default=1000)
    args = parser.parse_args()
    vorn.set_num_threads(args.threads)
    os.environ.setdefault("OMP_NUM_THREADS", str(args.threads))
    rng = np.random.default_rng(1)
    print(f"threads {args.threads}, best of {args.repeat}; load: {os.getloadavg()}")

    # Rebinding.
    n = args.qubits
    circuit, terms = hea(n, 10), hamiltonian40(n)
    sim = vorn.compile(circuit)
    values = rng.uniform(-np.pi, np.pi, len(circuit.parameters))
    bound = circuit.assign(values)
    plain = best(lambda: vorn.expval(vorn.run(bound), terms), args.repeat)
    rebound = best(lambda: sim.expval(terms, rng.uniform(-np.pi, np.pi, len(values))), args.repeat)
    row("rebinding: sim.expval at new values", rebound, "vs run(bound) + expval", rebound / plain, 1.05)
    try:
        qc, obs = qulacs_hea(n, 10), qulacs_observable(terms, n)
        qulacs_time = best(lambda: qulacs_expval(qc, obs, n, values), args.repeat)
        row(
            "rebinding: sim.expval",
            rebound,
            "vs Qulacs set_parameter+update+expval",
            rebound / qulacs_time,
            1.0,
        )
    except ImportError:
        print("rebinding vs Qulacs: qulacs not installed")

    # Gradients.
    one = best(lambda: sim.expval(terms, values), args.repeat)
    adjoint = best(lambda: sim.gradient(terms, values), max(1, args.repeat - 1))
    row("gradient: adjoint, 400 parameters", adjoint, "vs one expectation value", adjoint / one, 3.0)
    try:
        qc, obs = qulacs_hea(n, 10), qulacs_observable(terms, n)
        for i, v in enumerate(values):
            qc.set_parameter(i, v)
        backprop = best(lambda: qc.backprop(obs), max(1, args.repeat - 1))
        row("gradient: adjoint", adjoint, "vs Qulacs backprop", adjoint / backprop, 1.0)
    except ImportError:
        print("gradient vs Qulacs: qulacs not installed")
    try:
        import pennylane as qml

        dev = qml.device("lightning.qubit", wires=n)
        H = qml.Hamiltonian(
            [c for c, _ in terms],
            [qml.pauli.string_to_pauli_word(p[::-1], wire_map={i: i for i in range(n)}) for _, p in terms],
        )

        @qml.qnode(dev, diff_method="adjoint")
        def energy(x):
            k = 0
            for _ in range(10):
                for q in range(n):
                    qml.RY(x[k], wires=q)
                    qml.RZ(x[k + 1], wires=q)
                    k += 2
                for q in range(n - 1):
                    qml.CNOT(wires=[q, q + 1])
            return qml.expval(H)

        x = qml.numpy.array(values, requires_grad=True)
        lightning = best(lambda: qml.grad(energy)(x), max(1, args.repeat - 1))
        row("gradient: adjoint", adjoint, "vs lightning.qubit adjoint (QNode)", adjoint / lightning, 1.0)
    except ImportError:
        print("gradient vs lightning.qubit: pennylane not installed")

    # Sweeps.
    m, p = 12, 4
    qaoa_circuit, cost = qaoa(m, p), cost_hamiltonian(m)
    settings = rng.uniform(-np.pi, np.pi, (args.settings, len(qaoa_circuit.parameters)))
    sweep = best(lambda: vorn.expval_sweep(qaoa_circuit, cost, settings), args.repeat)
    loop_sim = vorn.compile(qaoa_circuit)
    loop = best(lambda: [loop_sim.expval(cost, s) for s in settings], 1)
    row(
        f"sweep: {args.settings} settings, 12-qubit QAOA p=4",
        sweep,
        "vs a loop of sim.expval",
        sweep / loop,
        1.0,
    )
    try:
        from qiskit import QuantumCircuit
        from qiskit.circuit import ParameterVector
        from qiskit.quantum_info import SparsePauliOp
        from qiskit_aer.primitives import EstimatorV2

        g, b = ParameterVector("g", p), ParameterVector("b", p)
        qc = QuantumCircuit(m)
        qc.h(range(m))
        for layer in range(p):
            for a, c in ring(m):
                qc.rzz(g[layer], a, c)
            for q in range(m):
                qc.rx(2 * b[layer], q)
        op = SparsePauliOp.from_list([(s, c) for c, s in cost])
        estimator = EstimatorV2(options={"backend_options": {"max_parallel_threads": args.threads}})
        # Qiskit orders a circuit's parameters by name (b before g); Vorn by first appearance (g, b).
        order = [list(qc.parameters).index(x) for x in list(g) + list(b)]
        aer_values = np.empty_like(settings)
        aer_values[:, order] = settings

        def aer_loop():
            for s in aer_values:
                estimator.run([(qc, op, s)]).result()

        aer = best(aer_loop, 1)
        row("sweep: vorn.expval_sweep", sweep, "vs a loop of Aer EstimatorV2 (goal 5x)", sweep / aer, 0.2)
    except ImportError:
        print("sweep vs Aer: qiskit-aer not installed")
    try:
        qq, qobs = qulacs_qaoa(m, p), qulacs_observable(cost, m)

        def qulacs_loop():
            for s in settings:
                # Qulacs' multi-Pauli rotation is exp(i theta/2 P) and RX(theta) exp(i theta/2 X).
                per_layer = []
                for layer in range(p):
                    per_layer += [-s[layer]] * len(ring(m)) + [-2 * s[p + layer]] * m
                qulacs_expval(qq, qobs, m, per_layer)

        qulacs_sweep = best(qulacs_loop, 1)
        row("sweep: vorn.expval_sweep", sweep, "vs a loop of Qulacs", sweep / qulacs_sweep, 1.0)
    except ImportError:
        print("sweep vs Qulacs: qulacs not installed")

    # Per-call overhead.
    small = vorn.Circuit(4)
    angles = vorn.ParameterVector("s", 16)
    for layer in range(2):
        for q in range(4):
            small.ry(q, angles[8 * layer + 2 * q])
            small.rz(q, angles[8 * layer + 2 * q + 1])
        small.cx(0, 1)
        small.cx(2, 3)
    assert len(small) == 20
    small_sim = vorn.compile(small)
    small_terms = [(0.5, "ZZII"), (0.3, "IXXI"), (0.2, "IIZZ")]
    small_values = rng.uniform(-np.pi, np.pi, len(small.parameters))
    calls = 20000
    start = time.perf_counter()
    for _ in range(calls):
        small_sim.expval(small_terms, small_values)
    per_call = (time.perf_counter() - start) / calls
    row(
        "overhead: 4 qubits, 20 gates, sim.expval(H, values)",
        per_call,
        "vs 10 microseconds",
        per_call / 10e-6,
        1.0,
    )


if __name__ == "__main__":
    main()
