"""Simulation results checked against an independent dense reference (see conftest), and the two
back ends checked against each other."""

import itertools
import math

import numpy as np
import pytest

import vorn

AMPLITUDE_TOLERANCE = 1e-12


def _assert_states_equal(actual, expected, context):
    assert actual.shape == expected.shape, context
    worst = np.max(np.abs(actual - expected)) if actual.size else 0.0
    assert worst <= AMPLITUDE_TOLERANCE, f"{context}: max amplitude error {worst:g}"


@pytest.mark.parametrize("n", range(1, 7))
def test_random_circuits_match_dense_reference(circuits, n):
    # 50 circuits per width over every unitary kind, with nested blocks, barriers, measurements
    # and probes mixed in; the probed run must capture the reference state at every probe.
    for seed in range(50):
        rng = circuits.rng(1000 * n + seed)
        ops = circuits.random_program(rng, n, circuits.UNITARY_KINDS, max_ops=40)
        circuit = circuits.build(ops, n)
        expected, expected_captures = circuits.reference_run(ops, n)
        context = f"n={n} seed={seed}"

        _assert_states_equal(circuits.amplitudes(vorn.run(circuit)), expected, context)

        probed = vorn.run_with_probes(circuit)
        _assert_states_equal(circuits.amplitudes(probed.final), expected, context + " final")
        captures = probed.probes
        assert [label for label, _ in captures] == [label for label, _ in expected_captures], context
        for i, ((_, state), (_, want)) in enumerate(zip(captures, expected_captures)):
            _assert_states_equal(circuits.amplitudes(state), want, f"{context} probe {i}")


def test_random_generator_covers_every_kind_and_nesting(circuits):
    # Guards the generator itself: the cross-check above is only as strong as what it produces.
    kinds, depths = set(), set()

    def walk(ops, depth):
        for op in ops:
            if op[0] == "gate":
                kinds.add(op[1])
            elif op[0] == "block":
                depths.add(depth + 1)
                walk(op[1], depth + 1)

    for n in range(1, 7):
        for seed in range(50):
            walk(
                circuits.random_program(circuits.rng(1000 * n + seed), n, circuits.UNITARY_KINDS, max_ops=40),
                0,
            )
    assert kinds == set(circuits.UNITARY_KINDS)
    assert {1, 2} <= depths


def test_each_kind_alone_on_a_random_state(circuits):
    # A lone gate runs through its dedicated kernel instead of a fused matrix; put every kind on
    # every ordered choice of qubits of a 3-qubit register after a generic preparation.
    rng = circuits.rng(7)
    prep = [("gate", "u", [q], [rng.uniform(0, 3), rng.uniform(0, 3), rng.uniform(0, 3)]) for q in range(3)]
    prep += [("gate", "cx", [0, 1], []), ("gate", "cx", [1, 2], []), ("barrier", None)]
    prep += [("gate", "u", [q], [rng.uniform(0, 3), rng.uniform(0, 3), rng.uniform(0, 3)]) for q in range(3)]
    prep.append(("barrier", None))
    for kind in circuits.UNITARY_KINDS:
        arity, n_params, _ = circuits.GATES[kind]
        params = [rng.uniform(-4, 4) for _ in range(n_params)]
        for qubits in itertools.permutations(range(3), arity):
            ops = prep + [("gate", kind, list(qubits), params)]
            expected, _ = circuits.reference_run(ops, 3)
            actual = circuits.amplitudes(vorn.run(circuits.build(ops, 3)))
            _assert_states_equal(actual, expected, f"{kind}{qubits}")


def test_hadamard_uses_the_exact_library_constant():
    one = vorn.Circuit(1)
    one.h(0)
    state = vorn.run(one)
    assert state[0] == state[1] == 0.7071067811865475
    one.h(0)
    state = vorn.run(one)
    assert state[0] == 0.9999999999999998 and state[1] == 0


def _random_pauli(rng, n):
    return "".join(rng.choice("IXYZ") for _ in range(n))


@pytest.mark.parametrize("n", range(1, 9))
def test_clifford_circuits_agree_between_back_ends(circuits, n):
    for seed in range(25):
        rng = circuits.rng(5000 * n + seed)
        ops = circuits.random_program(rng, n, circuits.CLIFFORD_KINDS, max_ops=30)
        circuit = circuits.build(ops, n)
        context = f"n={n} seed={seed}"
        assert vorn.is_clifford(circuit), context
        assert vorn.chosen_method(circuit) == "stabilizer", context

        psi, _ = circuits.reference_run(ops, n)
        paulis = [_random_pauli(rng, n) for _ in range(6)]
        for pauli in paulis:
            exact = float(np.real(np.vdot(psi, circuits.pauli_matrix(pauli) @ psi)))
            stabilizer = vorn.expval(circuit, pauli, method="stabilizer")
            statevector = vorn.expval(circuit, pauli, method="statevector")
            # A stabilizer state gives every Pauli string the value 0 or +-1, exactly.
            assert stabilizer in (-1.0, 0.0, 1.0), (context, pauli)
            assert abs(stabilizer - statevector) <= 1e-9, (context, pauli)
            assert abs(stabilizer - exact) <= 1e-9, (context, pauli)
        hamiltonian = [(rng.uniform(-2, 2), p.lower() if i % 2 else p) for i, p in enumerate(paulis)]
        assert vorn.expval(circuit, hamiltonian, method="stabilizer") == pytest.approx(
            vorn.expval(circuit, hamiltonian, method="statevector"), abs=1e-9
        ), context

        circuit.measure_all()
        probabilities = np.abs(psi) ** 2
        for shot_seed in range(10):
            shot = vorn.sample(circuit, seed=shot_seed, method="stabilizer")
            # measure_all writes qubit i to bit i; the random program may have grown the register.
            assert len(shot) == circuit.n_clbits and set(shot) <= {0, 1}, context
            index = sum(bit << q for q, bit in enumerate(shot[:n]))
            assert probabilities[index] > 1e-12, (context, shot_seed, shot)


def test_clifford_blocks_stay_clifford_until_a_non_clifford_gate_appears():
    inner = vorn.Circuit(2)
    inner.h(0)
    inner.cx(0, 1)
    outer = vorn.Circuit(3)
    outer.append(inner, [2, 0], "bell")
    assert vorn.chosen_method(outer) == "stabilizer"
    assert vorn.expval(outer, "ZIZ", method="stabilizer") == 1.0
    rotated = vorn.Circuit(1)
    rotated.rz(0, 0.0)
    outer.append(rotated, [1])
    assert not vorn.is_clifford(outer)
    assert vorn.chosen_method(outer) == "statevector"
    with pytest.raises(ValueError, match="^stabilizer backend requires a Clifford circuit"):
        vorn.expval(outer, "ZZZ", method="stabilizer")


def test_ghz_on_a_thousand_qubits_samples_on_the_stabilizer_back_end():
    n = 1000
    ghz = vorn.Circuit(n, "ghz")
    ghz.h(0)
    for q in range(n - 1):
        ghz.cx(q, q + 1)
    assert vorn.chosen_method(ghz) == "stabilizer"
    assert vorn.expval(ghz, "Z" * 2 + "I" * (n - 2)) == 1.0
    assert vorn.expval(ghz, "X" * n) == 1.0
    assert vorn.expval(ghz, "I" * (n - 1) + "Z") == 0.0
    ghz.measure_all()
    outcomes = set()
    for seed in range(4):
        shot = vorn.sample(ghz, seed=seed)
        assert len(shot) == n
        assert len(set(shot)) == 1
        outcomes.add(shot[0])
    assert outcomes == {0, 1}


@pytest.mark.parametrize("method", ["auto", "statevector", "stabilizer"])
def test_bell_shots_are_correlated_and_both_outcomes_appear(method):
    bell = vorn.Circuit(2)
    bell.h(0)
    bell.cx(0, 1)
    bell.measure_all()
    shots = [tuple(vorn.sample(bell, seed=seed, method=method)) for seed in range(200)]
    assert set(shots) == {(0, 0), (1, 1)}
    assert 60 <= shots.count((0, 0)) <= 140
    assert vorn.sample(bell, seed=7, method=method) == vorn.sample(bell, seed=7, method=method)


@pytest.mark.parametrize("with_t", [False, True])
def test_shots_route_each_qubit_to_its_classical_bit(with_t):
    # Qubit 0 is 1 and qubit 1 is 0; the bits are crossed over and bit 1 is never written.
    circuit = vorn.Circuit(2)
    circuit.x(0)
    if with_t:
        circuit.t(1)
    circuit.measure(0, 2)
    circuit.measure(1, 0)
    assert vorn.chosen_method(circuit) == ("statevector" if with_t else "stabilizer")
    methods = ["auto", "statevector"] + ([] if with_t else ["stabilizer"])
    for method in methods:
        assert vorn.sample(circuit, seed=3, method=method) == [0, 0, 1]


def test_measured_indices_follow_the_born_rule(circuits):
    rng = circuits.rng(11)
    ops = circuits.random_program(rng, 3, circuits.UNITARY_KINDS, max_ops=20, fences=False)
    psi, _ = circuits.reference_run(ops, 3)
    state = vorn.run(circuits.build(ops, 3))
    draws = 4000
    counts = np.bincount([vorn.measure(state, seed=seed) for seed in range(draws)], minlength=8)
    probabilities = np.abs(psi) ** 2
    assert len(counts) == 8
    assert np.all(counts[probabilities < 1e-12] == 0)
    # Binomial spread: five standard deviations plus one count of slack.
    spread = 5 * np.sqrt(draws * probabilities * (1 - probabilities)) + 1
    assert np.all(np.abs(counts - draws * probabilities) <= spread), (counts, draws * probabilities)
    assert vorn.measure(state, seed=7) == vorn.measure(state, seed=7)


def test_expval_of_states_matches_the_dense_reference(circuits):
    rng = circuits.rng(21)
    for n in (1, 3, 5):
        ops = circuits.random_program(rng, n, circuits.UNITARY_KINDS, max_ops=25)
        psi, _ = circuits.reference_run(ops, n)
        state = vorn.run(circuits.build(ops, n))
        terms = [(rng.uniform(-1, 1), _random_pauli(rng, n)) for _ in range(5)]
        total = 0.0
        for weight, pauli in terms:
            exact = float(np.real(np.vdot(psi, circuits.pauli_matrix(pauli) @ psi)))
            assert vorn.expval(state, pauli) == pytest.approx(exact, abs=1e-12), (n, pauli)
            total += weight * exact
        assert vorn.expval(state, terms) == pytest.approx(total, abs=1e-12)


def test_probes_capture_the_state_at_their_position():
    circuit = vorn.Circuit(2)
    circuit.probe()
    circuit.h(0)
    circuit.probe("after h")
    circuit.cx(0, 1)
    circuit.probe()
    run = vorn.run_with_probes(circuit)
    probes = run.probes
    assert [label for label, _ in probes] == ["ψ0", "after h", "ψ2"]
    r = 0.7071067811865475
    expected = [[1, 0, 0, 0], [r, r, 0, 0], [r, 0, 0, r]]
    for (_, state), want in zip(probes, expected):
        assert list(state) == pytest.approx(want, abs=1e-15)
    final = run.final
    del run, probes
    assert list(final) == pytest.approx([r, 0, 0, r], abs=1e-15)


def test_qft_of_a_basis_state_has_uniform_magnitudes_and_linear_phases():
    # A textbook circuit with a closed-form answer, independent of the gate-by-gate reference.
    n, x = 4, 5
    qft = vorn.Circuit(n)
    for q in range(n):
        if x >> q & 1:
            qft.x(q)
    for target in reversed(range(n)):
        qft.h(target)
        for control in reversed(range(target)):
            qft.cp(control, target, math.pi / 2 ** (target - control))
    for q in range(n // 2):
        qft.swap(q, n - 1 - q)
    amps = np.array(list(vorn.run(qft)))
    expected = np.exp(2j * np.pi * x * np.arange(2**n) / 2**n) / math.sqrt(2**n)
    assert np.max(np.abs(amps - expected)) < 1e-12
