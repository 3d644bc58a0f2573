"""Long native calls: they run without the interpreter lock, side by side from several threads,
and Ctrl-C interrupts them."""

import textwrap
import threading
import time
from concurrent.futures import ThreadPoolExecutor

import numpy as np
import pytest

import vorn
from interrupt_helpers import assert_ctrl_c_interrupts


def _layered(n, layers, angle):
    c = vorn.Circuit(n)
    for layer in range(layers):
        for q in range(n):
            c.h(q)
            c.rz(q, angle + 0.01 * layer)
        for q in range(0, n - 1, 2):
            c.cx(q, q + 1)
    c.measure_all()
    return c


@pytest.fixture
def two_threads():
    before = vorn.num_threads()
    vorn.set_num_threads(2)
    yield
    vorn.set_num_threads(before)


def test_simulations_from_a_thread_pool_give_the_serial_results(two_threads):
    # 15 qubits: the kernels' loops are long enough to be split over the worker pool, which serves
    # one loop at a time, while the calls on other threads hold no interpreter lock.
    jobs = [(_layered(15 if k % 2 else 8, 3, 0.1 * k), 1000 + k) for k in range(8)]
    clifford = vorn.Circuit(30)
    for q in range(30):
        clifford.h(q)
    clifford.measure_all()
    jobs.append((clifford, 5))

    def job(circuit, seed):
        sim = vorn.simulate(circuit)
        return (
            sim.counts(2000, seed=seed),
            sim.samples(50, seed=seed).tolist(),
            vorn.counts(circuit, 300, seed),
        )

    serial = [job(*j) for j in jobs]
    with ThreadPoolExecutor(max_workers=4) as pool:
        # The specified calls, which keep the lock, run among the others.
        runs = [pool.submit(vorn.run, _layered(15, 2, 0.5)) for _ in range(3)]
        parallel = list(pool.map(lambda j: job(*j), jobs * 2))
        assert all(len(r.result()) == 2**15 for r in runs)
    assert parallel == serial * 2


# Every call below would run for many minutes unless the native loop notices the signal: the deep
# Clifford circuit is 2^21 layers made of nested blocks (52 million records, within the bound on
# what blocks may expand to), the long one 3000 layers of 22 qubits.
_INTERRUPTED = textwrap.dedent(
    """
    import sys, vorn

    def deep_clifford(n):
        layer = vorn.Circuit(n)
        for q in range(n):
            layer.h(q)
        for q in range(n - 1):
            layer.cx(q, q + 1)
        for _ in range(21):
            twice = vorn.Circuit(n)
            twice.append(layer, list(range(n)))
            twice.append(layer, list(range(n)))
            layer = twice
        layer.measure_all()
        return layer

    def long_circuit(n, layers):
        c = vorn.Circuit(n)
        for layer in range(layers):
            for q in range(n):
                c.h(q)
                c.t(q)
            for q in range(n - 1):
                c.cx(q, q + 1)
        c.measure_all()
        return c

    small = vorn.Circuit(2)
    small.h(0)
    small.t(0)
    small.measure_all()
    sim = vorn.simulate(small)
    wide = vorn.Circuit(200)
    for q in range(200):
        wide.h(q)
    for q in range(199):
        wide.cx(q, q + 1)
    wide.measure(0, 0)
    wide.measure(199, 1)
    tableau = vorn.simulate(wide)
    before = sim.counts(1000, seed=5), tableau.counts(100, seed=5)
    calls = {
        "shots": lambda: sim.counts(10**13, seed=5),
        "table": lambda: tableau.samples(10**8, seed=5),
        "gates": lambda: vorn.simulate(long),
        "tableau gates": lambda: vorn.counts(deep, 10),
    }
    long = long_circuit(22, 3000) if sys.argv[1] == "gates" else None
    deep = deep_clifford(12)
    print("ready", flush=True)
    try:
        calls[sys.argv[1]]()
    except KeyboardInterrupt:
        print("interrupted", flush=True)
    # Nothing was left half-done: the simulations draw as before.
    assert (sim.counts(1000, seed=5), tableau.counts(100, seed=5)) == before
    print("intact", flush=True)
    """
)


@pytest.mark.parametrize("call", ["shots", "table", "gates", "tableau gates"])
def test_ctrl_c_interrupts_long_calls(call):
    assert_ctrl_c_interrupts(_INTERRUPTED, call)


# --- the classic calls ----------------------------------------------------------------------------


def _alternating(n, layers):
    """Layers of h and rz on every qubit and cx on alternating pairs: nothing for fusion to skip."""
    c = vorn.Circuit(n)
    for layer in range(layers):
        for q in range(n):
            c.h(q)
            c.rz(q, 0.3 + 0.01 * layer)
        for q in range(layer % 2, n - 1, 2):
            c.cx(q, q + 1)
    c.measure_all()
    return c


# (call, layers of 21 qubits): each call runs for a few tenths of a second.
_CLASSIC_CALLS = {
    "run": (lambda c: vorn.run(c), 10),
    "run wide": (lambda c: vorn.run(c, "wide"), 40),
    "run_with_probes": (lambda c: vorn.run_with_probes(c), 10),
    "sample": (lambda c: vorn.sample(c), 10),
    "sample seeded": (lambda c: vorn.sample(c, seed=3), 10),
    "expval": (lambda c: vorn.expval(c, "Z" * c.n_qubits), 10),
    "expval hamiltonian": (lambda c: vorn.expval(c, [(0.5, "Z" * c.n_qubits)], "statevector"), 10),
}


@pytest.mark.parametrize("name", _CLASSIC_CALLS)
def test_classic_calls_let_other_threads_run(name):
    # While the call works on another thread, this one keeps running Python code: the longest pause
    # between two of its steps stays far below the length of the call, which it would equal if the
    # call held the interpreter lock.
    call, layers = _CLASSIC_CALLS[name]
    circuit = _alternating(21, layers)
    done = threading.Event()
    worker = threading.Thread(target=lambda: (call(circuit), done.set()))
    start = last = time.monotonic()
    longest = 0.0
    worker.start()
    while not done.is_set():
        now = time.monotonic()
        longest = max(longest, now - last)
        last = now
    worker.join()
    took = time.monotonic() - start
    assert took > 0.15, "the call is too short to tell"
    assert longest < took / 2, (longest, took)


def test_classic_calls_from_threads_give_the_serial_results(two_threads):
    def results(k):
        c = _layered(15 if k % 2 else 9, 2, 0.2 * k)
        probes = vorn.Circuit(c.n_qubits)
        probes.append(c, list(range(c.n_qubits)))
        probes.probe("p")
        probes.t(0)
        run = vorn.run_with_probes(probes)
        return (
            np.asarray(vorn.run(c)).tobytes(),
            np.asarray(vorn.run(c, "wide")).tobytes(),
            [np.asarray(s).tobytes() for _, s in run.probes] + [np.asarray(run.final).tobytes()],
            vorn.sample(c, seed=k),
            vorn.expval(c, "X" * c.n_qubits).hex(),
            vorn.expval(c, [(0.5, "Z" * c.n_qubits), (-1.5, "Y" * c.n_qubits)], "statevector").hex(),
        )

    serial = [results(k) for k in range(8)]
    with ThreadPoolExecutor(max_workers=4) as pool:
        assert list(pool.map(results, list(range(8)) * 2)) == serial * 2


# Each call would run for hours unless the native loop notices the signal. After the interruption
# the circuit is as it was and the same calls still give the same results.
_CLASSIC_INTERRUPTED = textwrap.dedent(
    """
    import sys, vorn

    def long_circuit(n, layers):
        c = vorn.Circuit(n)
        for layer in range(layers):
            for q in range(n):
                c.h(q)
                c.t(q)
            for q in range(n - 1):
                c.cx(q, q + 1)
            c.probe()
        c.measure_all()
        return c

    small = vorn.Circuit(3)
    small.h(0)
    small.t(0)
    small.cx(0, 1)
    small.measure_all()
    calls = {
        "run": lambda c: vorn.run(c),
        "run wide": lambda c: vorn.run(c, "wide"),
        "run_with_probes": lambda c: vorn.run_with_probes(c),
        "sample": lambda c: vorn.sample(c),
        "expval": lambda c: vorn.expval(c, "Z" * c.n_qubits),
        "expval hamiltonian": lambda c: vorn.expval(c, [(1.0, "Z" * c.n_qubits)]),
    }
    call = calls[sys.argv[1]]
    long = long_circuit(22, 3000)
    text = vorn.to_qasm(long)
    before = list(vorn.run(small)), vorn.sample(small, seed=4), vorn.expval(small, "ZZZ")
    print("ready", flush=True)
    try:
        call(long)
    except KeyboardInterrupt:
        print("interrupted", flush=True)
    assert vorn.to_qasm(long) == text
    assert (list(vorn.run(small)), vorn.sample(small, seed=4), vorn.expval(small, "ZZZ")) == before
    print("intact", flush=True)
    """
)


@pytest.mark.parametrize(
    "call", ["run", "run wide", "run_with_probes", "sample", "expval", "expval hamiltonian"]
)
def test_ctrl_c_interrupts_the_classic_calls(call):
    assert_ctrl_c_interrupts(_CLASSIC_INTERRUPTED, call, timeout=30)
