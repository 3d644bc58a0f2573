"""precision="single": the keyword of simulate and counts, the single-precision State and its
readings, shot-by-shot and noisy shots, and the accuracy against double precision within the bounds
docs/guide/precision.md derives."""

import copy
import math
import pickle
import random

import numpy as np
import pytest

import vorn
from vorn import Channel, NoiseModel, ReadoutError

# The unit roundoff of float32 (half its machine epsilon 2^-23).
U = 2.0**-24


def layered(n, depth, seed):
    """A random u on every qubit, then a brick of cx, `depth` times: every amplitude mixed at every
    layer, the circuit the peer benchmark times."""
    rng = random.Random(seed)
    c = vorn.Circuit(n)
    for layer in range(depth):
        for q in range(n):
            c.u(q, *(rng.uniform(0, 2 * math.pi) for _ in range(3)))
        for q in range(layer % 2, n - 1, 2):
            c.cx(q, q + 1)
    return c


def bell():
    c = vorn.Circuit(2)
    c.h(0)
    c.cx(0, 1)
    c.measure_all()
    return c


def run(circuit, fusion="exact", precision="double"):
    """The final state in the given precision: simulate keeps it."""
    return vorn.simulate(circuit, method="statevector", fusion=fusion, precision=precision).state


@pytest.mark.parametrize(
    "call",
    [
        lambda c, p: vorn.simulate(c, precision=p),
        lambda c, p: vorn.simulate(c, method="stabilizer", precision=p),
        lambda c, p: vorn.counts(c, 10, precision=p),
        lambda c, p: vorn.counts(c, 10, method="trajectory", precision=p),
    ],
)
@pytest.mark.parametrize("precision", ["float", "Single", "", "half"])
def test_other_precisions_are_refused(call, precision):
    with pytest.raises(ValueError, match=r"^precision must be 'double' or 'single'$"):
        call(bell(), precision)


def test_double_stays_the_default_to_the_last_bit(circuits):
    rng = circuits.rng(3)
    ops = circuits.random_program(rng, 5, circuits.UNITARY_KINDS, max_ops=60, fences=False)
    circuit = circuits.build(ops, 5)
    default = vorn.run(circuit)
    for fusion in ("exact", "wide"):
        state = run(circuit, fusion)
        assert state.precision == "double"
        assert np.asarray(state).tobytes() == np.asarray(vorn.run(circuit, fusion)).tobytes()
    assert default.precision == "double" and np.asarray(default).dtype == np.complex128


def test_a_single_state_reads_as_its_widened_double_copy():
    """Every reading of a single-precision state (probabilities, draws, expectation values, printing,
    items) sums and formats in double, so it equals the reading of a double state holding the same
    values."""
    single = run(layered(6, 4, seed=1), precision="single")
    view = np.asarray(single)
    assert single.precision == "single" and view.dtype == np.complex64 and len(single) == 64
    assert single.n_qubits == 6 and not view.flags.writeable
    wide = vorn.State.from_numpy(view.astype(np.complex128))
    assert single.probabilities().dtype == np.float64
    assert single.probabilities().tobytes() == wide.probabilities().tobytes()
    for pauli in ["ZIIIIZ", "XYZXYZ", "IIIIII"]:
        assert vorn.expval(single, pauli) == vorn.expval(wide, pauli)
    assert [vorn.measure(single, seed=s) for s in range(30)] == [vorn.measure(wide, seed=s) for s in range(30)]
    assert str(single) == str(wide) and single.print() == wide.print()
    assert [single[i] for i in range(64)] == [wide[i] for i in range(64)]
    assert repr(single) == "<vorn.State size=64 precision=single>" and repr(wide) == "<vorn.State size=64>"


def test_a_single_state_copies_pickles_and_evolves_as_single():
    single = run(layered(4, 3, seed=2), precision="single")
    for other in (pickle.loads(pickle.dumps(single)), copy.copy(single), copy.deepcopy(single)):
        assert other.precision == "single"
        assert np.asarray(other).tobytes() == np.asarray(single).tobytes()
    evolved = single.evolve(layered(4, 2, seed=3))
    assert evolved.precision == "single"
    reference = vorn.State.from_numpy(np.asarray(single).astype(np.complex128)).evolve(layered(4, 2, seed=3))
    assert np.abs(np.asarray(evolved) - np.asarray(reference)).max() < 1e-6
    # A payload cut short is refused with the width it was read with.
    with pytest.raises(ValueError, match="24 bytes are not a power-of-two number of complex64 amplitudes"):
        vorn.State.__new__(vorn.State).__setstate__((1, b"\0" * 24, "single"))


@pytest.mark.parametrize("method", ["auto", "statevector"])
def test_simulations_keep_the_state_single(method):
    c = layered(5, 3, seed=4)
    c.measure_all()
    sim = vorn.simulate(c, method=method, precision="single")
    assert sim.state.precision == "single"
    double = vorn.simulate(c, method=method)
    assert abs(sim.expval("ZZIIZ") - double.expval("ZZIIZ")) < 1e-5
    # The same seed draws the same shots unless a draw falls within rounding of a boundary.
    assert sim.counts(2000, seed=9) == double.counts(2000, seed=9)
    assert vorn.counts(bell(), 500, seed=1, precision="single") == vorn.counts(bell(), 500, seed=1)


def dynamic_circuit():
    """Mid-circuit measurement, reset and a conditioned gate: shot by shot."""
    c = vorn.Circuit(3)
    c.h(0)
    c.ry(1, 1.1)
    c.cx(0, 2)
    c.measure(0, 0)
    c.reset(0)
    fix = vorn.Circuit(1)
    fix.x(0)
    c.conditioned([0], 1, fix, [1])
    c.rx(0, 0.7)
    c.x(2)
    c.measure(1, 1)
    c.measure(0, 2)
    return c


def noise_model():
    model = NoiseModel()
    model.add_all_qubit_error(Channel.depolarizing(0.05), ["h", "rx", "ry"])
    model.add_all_qubit_error(Channel.amplitude_damping(0.2), ["x"])
    model.add_all_qubit_readout_error(ReadoutError(0.02, 0.04))
    return model


def total_variation(a, b, shots):
    keys = set(a) | set(b)
    return sum(abs(a.get(k, 0) - b.get(k, 0)) for k in keys) / (2 * shots)


@pytest.mark.parametrize("noisy", [False, True])
def test_shot_by_shot_in_single_precision(noisy):
    """Trajectories and noisy shots in single precision: the distribution of double precision, and
    the same shots on any thread count."""
    circuit, shots = dynamic_circuit(), 4000
    noise = noise_model() if noisy else None
    double = vorn.counts(circuit, shots, seed=5, method="trajectory", noise=noise)
    single = vorn.counts(circuit, shots, seed=5, method="trajectory", noise=noise, precision="single")
    assert total_variation(single, double, shots) < 0.03
    before = vorn.num_threads()
    try:
        vorn.set_num_threads(2)
        assert vorn.counts(circuit, shots, seed=5, method="trajectory", noise=noise, precision="single") == single
    finally:
        vorn.set_num_threads(before)


# (qubits, depth, fusion): the accuracy table in small. docs/guide/precision.md measures the same
# bounds on the larger table (up to 20 qubits, depth 100) with scripts it shows.
ACCURACY_CASES = [(6, 100, "exact"), (10, 40, "wide"), (14, 20, "wide"), (12, 30, "exact")]


@pytest.mark.parametrize("n, depth, fusion", ACCURACY_CASES)
def test_single_precision_stays_within_the_documented_bounds(n, depth, fusion):
    """The bounds of docs/guide/precision.md: ||psi_single - psi_double|| <= e = sqrt(2) (2^k + 1) u P
    for P passes of at most k qubits (here P at most the gate count and k at most 6); then
    1 - F <= e^2 (and at most depth x 2^-23), total variation of the probabilities <= e, and a
    Pauli expectation value within 2e + e^2."""
    circuit = layered(n, depth, seed=n * depth)
    gates = n * depth + depth * (n - 1) // 2
    bound = math.sqrt(2) * (2**6 + 1) * U * gates
    single_state = run(circuit, fusion, precision="single")
    single = np.asarray(single_state).astype(np.complex128)
    exact = np.asarray(vorn.run(circuit, fusion))
    error = np.linalg.norm(single - exact)
    assert error <= bound
    fidelity = abs(np.vdot(exact, single)) ** 2 / (np.vdot(single, single).real * np.vdot(exact, exact).real)
    assert 1 - fidelity <= min(bound**2, depth * 2.0**-23)
    assert 0.5 * np.abs(np.abs(single) ** 2 - np.abs(exact) ** 2).sum() <= bound
    rng = random.Random(n)
    for _ in range(5):
        pauli = "".join(rng.choice("IXYZ") for _ in range(n))
        assert abs(vorn.expval(single_state, pauli) - vorn.expval(vorn.run(circuit, fusion), pauli)) <= (
            2 * bound + bound**2
        )


def parameterised_layers(n, depth, seed):
    """`layered` with symbols: a u of three parameters, shared and affine, on every qubit, a cry and
    an rzz of parameters between the cx bricks, and a measurement of every qubit."""
    rng = random.Random(seed)
    w = vorn.ParameterVector("w", 2 * n)
    c = vorn.Circuit(n)
    for layer in range(depth):
        for q in range(n):
            a, b = w[rng.randrange(len(w))], w[rng.randrange(len(w))]
            c.u(q, a, 2 * b - 0.5, a / 3 + 0.75 * b)
        for q in range(layer % 2, n - 1, 2):
            c.cx(q, q + 1)
        c.cry(layer % n, (layer + 1) % n, w[layer % len(w)])
        c.rzz(0, n - 1, -w[(layer + 1) % len(w)])
    c.measure_all()
    return c


@pytest.fixture
def threads():
    before = vorn.num_threads()
    yield
    vorn.set_num_threads(before)


def _mt19937_outputs(seed, count):
    """The first outputs of std::mt19937 seeded with `seed` (numpy's MT19937 seeded by init_genrand):
    the seeds counts_sweep gives its settings."""
    bit_generator = np.random.MT19937(0)
    bit_generator._legacy_seeding(seed)
    return [int(x) for x in bit_generator.random_raw(count)]


# (qubits, depth, fusion): 15 qubits are enough amplitudes for the kernels to split over threads.
COMPILED_CASES = [(4, 6, "exact"), (5, 6, "wide"), (15, 3, "exact"), (15, 3, "wide")]


@pytest.mark.parametrize("n, depth, fusion", COMPILED_CASES)
def test_compiled_runs_and_sweeps_in_single_are_the_bound_circuits_single_runs(n, depth, fusion, threads):
    """compile, expval_sweep and counts_sweep with precision='single' give, on 1 and 2 threads, the
    bits of simulate(bound circuit, precision='single') on one thread, and stay within the accuracy
    bound of double precision."""
    circuit = parameterised_layers(n, depth, seed=n + depth)
    rng = np.random.default_rng(n)
    settings = rng.uniform(-3, 3, (3, len(circuit.parameters)))
    hamiltonian = [(0.5, "Z" * n), (-0.25, "X" + "I" * (n - 2) + "Y"), (1.0, "I" * (n - 1) + "Z")]
    observables = ["Y" + "Z" * (n - 1), hamiltonian]
    shots, seed = 300, 21

    vorn.set_num_threads(1)
    bound = [circuit.assign(row) for row in settings]
    states = [run(b, fusion, precision="single") for b in bound]
    table = np.array([[vorn.expval(s, o) for o in observables] for s in states])
    seeds = _mt19937_outputs(seed, len(settings))
    counts = [
        vorn.counts(b, shots, seed=s, method="statevector", fusion=fusion, precision="single")
        for b, s in zip(bound, seeds)
    ]

    for count in (1, 2):
        vorn.set_num_threads(count)
        sim = vorn.compile(circuit, fusion=fusion, precision="single")
        assert sim.precision == "single"
        for row, state, expected in zip(settings, states, table):
            compiled = sim.run(row)
            assert compiled.precision == "single" and np.asarray(compiled).dtype == np.complex64
            assert np.asarray(compiled).tobytes() == np.asarray(state).tobytes()
            assert sim.expval(hamiltonian, row) == expected[1]
        np.testing.assert_array_equal(
            vorn.expval_sweep(circuit, observables, settings, fusion=fusion, precision="single"), table
        )
        assert (
            vorn.counts_sweep(circuit, shots, settings, seed=seed, fusion=fusion, precision="single")
            == counts
        )
        assert sim.counts(shots, values=settings[0], seed=seeds[0]) == counts[0]

    # Against double precision: the Pauli-expectation tolerance of the accuracy test, scaled by the
    # observable's weight (each u, cx, cry and rzz a pass of at most two qubits).
    gates = depth * (n + (n - 1) // 2 + 2)
    e = math.sqrt(2) * (2**2 + 1) * U * gates
    double = vorn.expval_sweep(circuit, observables, settings, fusion=fusion)
    weights = np.array([1.0, sum(abs(c) for c, _ in hamiltonian)])
    assert np.all(np.abs(table - double) <= (2 * e + e**2) * weights)
    assert not np.array_equal(table, double)


def test_compile_and_the_sweeps_refuse_other_precisions():
    """The keyword is checked first, with simulate's message; a single-precision compiled circuit
    refuses the adjoint gradient, whose pass holds double-precision states."""
    theta = vorn.Parameter("theta")
    dynamic = vorn.Circuit(1)
    dynamic.rx(0, theta)
    dynamic.reset(0)
    calls = [
        lambda p: vorn.compile(dynamic, precision=p),
        lambda p: vorn.expval_sweep(dynamic, "Z", np.zeros((1, 1)), precision=p),
        lambda p: vorn.counts_sweep(dynamic, 10, np.zeros((1, 1)), precision=p),
    ]
    for call in calls:
        for precision in ("float", "Single", ""):
            with pytest.raises(ValueError, match=r"^precision must be 'double' or 'single'$"):
                call(precision)
    c = vorn.Circuit(1)
    c.rx(0, theta)
    assert vorn.compile(c).precision == "double"
    with pytest.raises(ValueError, match="adjoint pass runs in double precision"):
        vorn.compile(c, precision="single").gradient("Z", [0.3])


def _shift_tolerance(circuit, hamiltonian, gates):
    """Per parameter, the bound on |single - double| of a parameter-shift gradient: each angle's
    shift derivative is a combination of expectation values whose weights sum to 1 in absolute value
    (two-term and four-term alike), each within (sum |c|)(2e + e^2); a parameter collects its angles'
    derivatives times their coefficients."""
    e = math.sqrt(2) * (2**2 + 1) * U * gates
    per_angle = sum(abs(c) for c, _ in hamiltonian) * (2 * e + e**2)
    bound = np.zeros(len(circuit.parameters))
    for _, _, coefficients in vorn._vornpy._with_shift_parameters(circuit)[1]:
        for index, coefficient in coefficients:
            bound[index] += abs(coefficient) * per_angle
    return bound


# (qubits, depth, shots, noisy): the exact shift rule on enough amplitudes for the kernels to split
# over threads, then shots, the exact noisy rule (the density matrix, which stays in double) and
# noisy shots (trajectories).
SINGLE_GRADIENT_CASES = [(15, 1, None, False), (3, 2, 300, False), (3, 2, None, True), (3, 2, 200, True)]


@pytest.mark.parametrize("n, depth, shots, noisy", SINGLE_GRADIENT_CASES)
def test_parameter_shift_gradients_in_single_precision(n, depth, shots, noisy, threads):
    """vorn.gradient(..., precision='single') by the shift rule: the same bits on 1 and 2 threads,
    and within the documented tolerance (exact) or the estimate's spread (shots) of double."""
    circuit = parameterised_layers(n, depth, seed=3 * n + depth)
    values = np.random.default_rng(n).uniform(-3, 3, len(circuit.parameters))
    hamiltonian = [(0.5, "Z" * n), (-0.25, "X" + "I" * (n - 2) + "Y"), (1.0, "I" * (n - 1) + "Z")]
    noise = None
    if noisy:
        noise = NoiseModel()
        noise.add_all_qubit_error(Channel.depolarizing(0.05), ["u"])
        noise.add_all_qubit_readout_error(ReadoutError(0.02, 0.04))

    def grad(precision):
        result = vorn.gradient(
            circuit, hamiltonian, values, "parameter_shift", shots, 11, noise, precision=precision
        )
        return result if shots is None and noise is None else result[0]

    runs = []
    for count in (1, 2):
        vorn.set_num_threads(count)
        runs.append(grad("single"))
    np.testing.assert_array_equal(runs[0], runs[1])
    single, double = runs[0], grad("double")
    if shots is None and noisy:
        # The density matrix ignores the precision, as simulate's does.
        np.testing.assert_array_equal(single, double)
    elif shots is None:
        gates = depth * (n + (n - 1) // 2 + 2)
        assert np.all(np.abs(single - double) <= _shift_tolerance(circuit, hamiltonian, gates))
        assert not np.array_equal(single, double)
    else:
        # The same seeds: a draw moves only where a probability's rounding crosses its uniform.
        spread = vorn.gradient(circuit, hamiltonian, values, "parameter_shift", shots, 11, noise)[1]
        assert np.all(np.abs(single - double) <= 5 * spread + 1e-12)


def test_gradient_and_vjp_refuse_single_adjoint_and_other_precisions():
    theta = vorn.Parameter("theta")
    c = vorn.Circuit(1)
    c.rx(0, theta)
    calls = {
        "gradient": lambda p: vorn.gradient(c, "Z", [0.3], precision=p),
        "shift": lambda p: vorn.gradient(c, "Z", [0.3], method="parameter_shift", precision=p),
        "shots": lambda p: vorn.gradient(c, "Z", [0.3], method="parameter_shift", shots=10, precision=p),
        "vjp": lambda p: vorn.vjp(c, ["Z"], [0.3], [1.0], precision=p),
    }
    for call in calls.values():
        for precision in ("float", "Single", ""):
            with pytest.raises(ValueError, match=r"^precision must be 'double' or 'single'$"):
                call(precision)
    for name in ("gradient", "vjp"):
        with pytest.raises(ValueError, match=rf"^{name}: the adjoint pass runs in double precision"):
            calls[name]("single")
    assert calls["shift"]("single")[0] == pytest.approx(-math.sin(0.3), abs=1e-6)
