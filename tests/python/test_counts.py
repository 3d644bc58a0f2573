"""Simulations kept for many shots: vorn.simulate, Simulation and vorn.counts."""

import collections

import numpy as np
import pytest

import vorn

# The calls that also take "trajectory" list every method name.
METHOD_ERROR = "method must be 'auto', 'statevector', 'stabilizer', 'trajectory', or 'density_matrix'"


def _non_clifford():
    c = vorn.Circuit(5)
    for q in range(5):
        c.h(q)
        c.t(q)
        c.ry(q, 0.2 + 0.3 * q)
    for q in range(4):
        c.cx(q, q + 1)
    c.measure_all()
    c.measure(0, 6)  # bit 5 stays unmeasured
    return c


def _clifford():
    c = vorn.Circuit(4)
    c.h(0)
    c.cx(0, 1)
    c.h(2)
    c.s(2)
    c.h(2)
    c.x(3)
    c.measure_all()
    return c


CASES = [
    pytest.param(_non_clifford, "auto", "state vector", id="non-Clifford"),
    pytest.param(_clifford, "statevector", "state vector", id="Clifford-on-state-vector"),
    pytest.param(_clifford, "auto", "stabilizer", id="Clifford-on-tableau"),
]


def _text(row):
    return "".join(str(int(bit)) for bit in reversed(row))


@pytest.mark.parametrize("make, method, name", CASES)
@pytest.mark.parametrize("seed", [0, 7, 4294967295])
def test_shots_agree_with_single_shots_and_with_each_other(make, method, name, seed):
    circuit = make()
    sim = vorn.simulate(circuit, method=method)
    assert sim.name == name
    assert sim.n_clbits == circuit.n_clbits

    table = sim.samples(3000, seed=seed)
    assert table.dtype == np.uint8 and table.shape == (3000, circuit.n_clbits)
    assert set(np.unique(table)) <= {0, 1}
    # Row 0 is the single shot of the same seed; a shorter table is a prefix of a longer one.
    assert table[0].tolist() == vorn.sample(circuit, seed=seed, method=method) == sim.sample(seed)
    np.testing.assert_array_equal(sim.samples(37, seed=seed), table[:37])

    counts = sim.counts(3000, seed=seed)
    assert counts == collections.Counter(_text(row) for row in table)
    assert list(counts) == sorted(counts)
    assert vorn.counts(circuit, 3000, seed=seed, method=method) == counts


def test_counts_read_classical_bit_zero_rightmost():
    c = vorn.Circuit(3)
    c.x(0)
    c.x(2)
    c.measure(0, 0)
    c.measure(2, 3)  # bit 1 and 2 unmeasured
    for method in ("statevector", "stabilizer"):
        assert vorn.counts(c, 10, method=method) == {"1001": 10}
    bell = vorn.Circuit(2)
    bell.h(0)
    bell.cx(0, 1)
    bell.measure_all()
    counts = vorn.counts(bell, 4000, seed=3, method="statevector")
    assert set(counts) == {"00", "11"} and 1800 < counts["00"] < 2200


def test_a_circuit_without_classical_bits_gives_empty_registers():
    c = vorn.Circuit(2)
    c.h(0)
    c.t(0)
    sim = vorn.simulate(c)
    assert sim.samples(4, seed=1).shape == (4, 0)
    assert sim.counts(5) == {"": 5}


def test_unseeded_draws_come_from_the_threads_generator():
    c = _non_clifford()
    sim = vorn.simulate(c)
    assert sum(sim.counts(500).values()) == 500
    assert sim.samples(500).shape == (500, c.n_clbits)
    assert len({_text(sim.sample()) for _ in range(200)}) > 1


@pytest.mark.parametrize(
    "shots, error, message",
    [
        (0, ValueError, "shots must be at least 1, got 0"),
        (-3, ValueError, "shots must be at least 1, got -3"),
        (2**63, ValueError, "shots must be below 2**63, got 9223372036854775808"),
        (2.0, TypeError, "shots must be an integer, not float"),
        ("10", TypeError, "shots must be an integer, not str"),
        (True, TypeError, "shots must be an integer, not bool"),
        (None, TypeError, "shots must be an integer, not NoneType"),
    ],
)
def test_shot_counts_that_are_not_positive_integers_are_refused(shots, error, message):
    sim = vorn.simulate(_clifford())
    for call in (
        lambda: sim.samples(shots),
        lambda: sim.counts(shots),
        lambda: vorn.counts(_clifford(), shots),
    ):
        with pytest.raises(error) as raised:
            call()
        assert str(raised.value) == message


def test_integer_like_shot_counts_are_accepted():
    sim = vorn.simulate(_clifford())
    assert sim.samples(np.int64(3), seed=1).shape == (3, 4)
    assert sum(sim.counts(np.uint8(9)).values()) == 9


def test_methods_and_seeds_are_checked_as_sample_checks_them():
    c = _non_clifford()
    for call in (lambda: vorn.simulate(c, "Auto"), lambda: vorn.counts(c, 10, method="")):
        with pytest.raises(ValueError) as raised:
            call()
        assert str(raised.value) == METHOD_ERROR
    with pytest.raises(ValueError, match="^stabilizer backend requires a Clifford circuit"):
        vorn.simulate(c, "stabilizer")
    sim = vorn.simulate(c)
    for seed in (-1, 2**32, 1.5):
        with pytest.raises(TypeError):
            sim.sample(seed)
        with pytest.raises(TypeError):
            sim.counts(10, seed=seed)


@pytest.mark.parametrize("make, method, name", CASES)
def test_expectation_values_equal_the_circuit_level_ones(make, method, name):
    circuit = make()
    sim = vorn.simulate(circuit, method)
    terms = [(0.5, "ZZIZ" if circuit.n_qubits == 4 else "ZZIZX"), (-1.25, "X" * circuit.n_qubits)]
    for pauli in ("Z" * circuit.n_qubits, "y" + "I" * (circuit.n_qubits - 1)):
        assert sim.expval(pauli) == vorn.expval(circuit, pauli, method)
    assert sim.expval(terms) == vorn.expval(circuit, terms, method)
    with pytest.raises(ValueError, match="^expval: Pauli string length must equal the number of qubits$"):
        sim.expval("Z")


def test_state_is_a_copy_of_the_final_state_and_absent_on_the_tableau():
    c = _non_clifford()
    sim = vorn.simulate(c)
    state = sim.state
    assert isinstance(state, vorn.State)
    assert list(state) == list(vorn.run(c))
    assert sim.state is not state
    with pytest.raises(ValueError, match="keeps a tableau, not a state vector"):
        vorn.simulate(_clifford()).state
    assert repr(sim) == "<vorn.Simulation name='state vector' n_clbits=7>"
    with pytest.raises(TypeError):
        vorn.Simulation()


def test_the_simulation_does_not_follow_later_changes_to_its_circuit():
    c = vorn.Circuit(1)
    c.measure(0, 0)
    sim = vorn.simulate(c)
    c.x(0)
    assert sim.counts(10) == {"0": 10}
    assert vorn.counts(c, 10) == {"1": 10}


@pytest.mark.parametrize("width", [12, 30, 64, 70])
def test_counts_of_every_register_width_match_the_samples(width):
    # 12 random qubits spread over the register: 4096 outcomes, so the count tables of the wider
    # registers (packed keys up to 64 bits, text beyond) grow several times.
    c = vorn.Circuit(12)
    for q in range(12):
        c.h(q)
        c.measure(q, q * (width - 1) // 11)
    sim = vorn.simulate(c, "statevector")
    counts = sim.counts(20000, seed=11)
    assert counts == collections.Counter(_text(row) for row in sim.samples(20000, seed=11))
    assert list(counts) == sorted(counts) and len(counts) > 3000
    assert all(len(key) == width for key in counts)


def test_a_register_of_millions_of_bits_costs_what_is_measured():
    # One measured bit at the top of a 2^24-bit register: the tally kept a 16 MiB text per outcome
    # and drew tables of 64 shots, a gigabyte each. The child is bounded in memory.
    from bounded_helpers import run_bounded

    script = """
import vorn
c = vorn.Circuit(1)
c.h(0)
c.measure(0, 2**24 - 1)
counts = vorn.counts(c, shots=300, seed=4)
table = vorn.simulate(c).samples(3, seed=4)
print(sorted((key.find("1"), len(key), n) for key, n in counts.items()), table.shape, table.sum(axis=1).tolist())
"""
    narrow = vorn.Circuit(1)
    narrow.h(0)
    narrow.measure(0, 0)
    expected = vorn.counts(narrow, shots=300, seed=4)
    rows = vorn.simulate(narrow).samples(3, seed=4)
    assert run_bounded(script, seconds=120, megabytes=768) == (
        f"{[(-1, 2**24, expected['0']), (0, 2**24, expected['1'])]} (3, {2**24}) {rows.sum(axis=1).tolist()}"
    )
