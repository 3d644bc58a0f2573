"""Plan once, run many: vorn.compile and the sweeps, judged against the bound circuit run the usual
way (bit for bit) and against a serial loop at every thread count."""

import numpy as np
import pytest

import vorn

HAMILTONIAN = [(0.5, "ZZIZ"), (-0.3, "XIYI"), (0.8, "IYZX")]


def random_ansatz(rng, n=4, layers=3):
    """Layers of random parameterised gates (shared parameters, affine expressions, numbers) and cx
    ladders, with a block placed twice."""
    p = vorn.ParameterVector("p", 5)

    def angle():
        form = rng.integers(4)
        a, b = p[int(rng.integers(len(p)))], p[int(rng.integers(len(p)))]
        return [a, 2 * a - 0.5, a / 3 + 0.75 * b, float(rng.uniform(-2, 2))][form]

    def layer(c):
        for q in range(n):
            kind = ["rx", "ry", "rz", "u", "p"][int(rng.integers(5))]
            if kind == "u":
                c.u(q, angle(), angle(), angle())
            else:
                getattr(c, kind)(q, angle())
        for q in range(n - 1):
            two = ["cx", "crx", "cry", "crz", "cp", "rxx", "rzz"][int(rng.integers(7))]
            if two == "cx":
                c.cx(q, q + 1)
            else:
                getattr(c, two)(q, q + 1, angle())

    block = vorn.Circuit(n, "block")
    layer(block)
    c = vorn.Circuit(n)
    for k in range(layers):
        layer(c)
        if k % 2 == 0:
            c.append(block, list(range(n)), "block")
    return c


@pytest.mark.parametrize("fusion", ["exact", "wide"])
def test_compiled_runs_are_the_bound_circuits_bit_for_bit(fusion):
    rng = np.random.default_rng(5)
    for _ in range(5):
        circuit = random_ansatz(rng)
        sim = vorn.compile(circuit, fusion=fusion)
        assert sim.parameters == circuit.parameters
        for _ in range(3):
            values = rng.uniform(-3, 3, len(circuit.parameters))
            bound = circuit.assign(values)
            expected = vorn.run(bound, fusion)
            np.testing.assert_array_equal(np.asarray(sim.run(values)), np.asarray(expected))
            assert sim.expval(HAMILTONIAN, values) == vorn.expval(expected, HAMILTONIAN)
            assert sim.expval("ZZIZ", dict(zip(circuit.parameters, values))) == vorn.expval(expected, "ZZIZ")


def test_compiled_counts_are_the_bound_circuits():
    rng = np.random.default_rng(9)
    circuit = random_ansatz(rng)
    circuit.measure_all()
    sim = vorn.compile(circuit)
    values = rng.uniform(-3, 3, len(circuit.parameters))
    expected = vorn.counts(circuit.assign(values), 500, seed=3, method="statevector")
    assert sim.counts(500, values=values, seed=3) == expected


def test_compile_refuses_what_run_refuses():
    theta = vorn.Parameter("theta")
    c = vorn.Circuit(1)
    c.rx(0, theta)
    c.reset(0)
    with pytest.raises(ValueError):
        vorn.compile(c)
    with pytest.raises(ValueError, match="fusion must be"):
        vorn.compile(vorn.Circuit(1), fusion="none")
    w = vorn.ParameterVector("w", 3)
    c = vorn.Circuit(2)
    c.ry(0, w[2])
    c.crx(0, 1, w[0] - w[1])
    sim = vorn.compile(c)
    assert sim.parameters == [w[2], w[0], w[1]]
    with pytest.raises(ValueError, match="assign expects 3 values"):
        sim.run([0.0])
    with pytest.raises(ValueError, match="parameter 'w\\[0\\]' is unbound"):
        sim.expval("ZZ", {"w[2]": 1.0, w[1]: 0.5})


@pytest.fixture
def threads():
    before = vorn.num_threads()
    yield
    vorn.set_num_threads(before)


def test_expval_sweep_equals_a_serial_loop_at_any_thread_count(threads):
    rng = np.random.default_rng(2)
    circuit = random_ansatz(rng)
    settings = rng.uniform(-3, 3, (17, len(circuit.parameters)))
    observables = ["ZIII", HAMILTONIAN, {"XXII": 0.5, "IIYY": -1.0}]
    sim = vorn.compile(circuit)
    serial = np.array([[sim.expval(o, row) for o in observables] for row in settings])
    for count in (1, 2, 3):
        vorn.set_num_threads(count)
        table = vorn.expval_sweep(circuit, observables, settings)
        assert table.shape == (17, 3)
        np.testing.assert_array_equal(table, serial)
    one = vorn.expval_sweep(circuit, HAMILTONIAN, settings)
    np.testing.assert_array_equal(one[:, 0], serial[:, 1])
    with pytest.raises(ValueError, match="shape \\(settings, parameters\\)"):
        vorn.expval_sweep(circuit, "ZZZZ", settings[0])


def test_counts_sweep_equals_single_calls_at_any_thread_count(threads):
    rng = np.random.default_rng(4)
    circuit = random_ansatz(rng, n=3, layers=2)
    circuit.measure_all()
    settings = rng.uniform(-3, 3, (9, len(circuit.parameters)))
    vorn.set_num_threads(1)
    first = vorn.counts_sweep(circuit, 200, settings, seed=12)
    assert len(first) == 9 and all(sum(c.values()) == 200 for c in first)
    for count in (2, 3):
        vorn.set_num_threads(count)
        assert vorn.counts_sweep(circuit, 200, settings, seed=12) == first
    # Setting s draws with output s of an mt19937 seeded with the seed.
    outputs = _mt19937_outputs(12, 9)
    sim = vorn.compile(circuit)
    assert [sim.counts(200, values=row, seed=s) for row, s in zip(settings, outputs)] == first


def _mt19937_outputs(seed, count):
    """The first outputs of std::mt19937 seeded with `seed`: numpy's MT19937 state seeded the same way
    (init_genrand) gives them as its raw 32-bit outputs."""
    bit_generator = np.random.MT19937(0)
    bit_generator._legacy_seeding(seed)
    return [int(x) for x in bit_generator.random_raw(count)]
