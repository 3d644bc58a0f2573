"""Long native calls: they run without the interpreter lock, side by side from several threads,
and Ctrl-C interrupts them."""

import textwrap
from concurrent.futures import ThreadPoolExecutor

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
# Clifford circuit is 2^30 layers made of nested blocks, the long one 3000 layers of 22 qubits.
_INTERRUPTED = textwrap.dedent(
    """
    import sys, vorn

    def deep_clifford(n):
        layer = vorn.Circuit(n)
        for q in range(n):
            layer.h(q)
        for q in range(n - 1):
            layer.cx(q, q + 1)
        for _ in range(30):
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
