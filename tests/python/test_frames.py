"""The Pauli-frame method ("frames"): the distribution of its shots against the shot-by-shot tableau
and the trajectory state vector by a chi-square test at fixed seeds on a table of circuits; the
detectors of noiseless memory experiments exactly 0 in every shot; packed shots, seeds, threads,
refusals, and Auto leaving the method alone.
"""

import random

import numpy as np
import pytest
import vorn
from shot_helpers import chi_square_p, teleport
from vorn import codes

Channel = vorn.Channel
SHOTS = 4000


def ghz(n, basis):
    c = vorn.Circuit(n)
    c.h(0)
    for q in range(1, n):
        c.cx(q - 1, q)
    if basis == "X":
        c.h(list(range(n)))
    c.measure_all()
    return c


def noisy_random_clifford(seed, n=4, length=40):
    """Clifford gates (some as rotations by multiples of pi/2), Pauli noise after some of them,
    measurements where they stand, resets, a readout error, and conditioned Pauli gates."""
    rng = random.Random(seed)
    c = vorn.Circuit(n)
    c.measurements_collapse = True
    written = 0
    for _ in range(length):
        q = rng.randrange(n)
        other = rng.choice([p for p in range(n) if p != q])
        roll = rng.random()
        if roll < 0.1 and written < 6:
            c.measure(q, written)
            written += 1
        elif roll < 0.15:
            c.reset(q)
        elif roll < 0.22 and written:
            fix = vorn.Circuit(2)
            getattr(fix, rng.choice(["x", "y", "z"]))(0)
            fix.z(1)
            c.conditioned([rng.randrange(written)], rng.randrange(2), fix, [q, other])
        elif roll < 0.5:
            getattr(c, rng.choice(["cx", "cz", "cy", "swap"]))(q, other)
            if rng.random() < 0.5:
                c.noise(Channel.depolarizing(0.1, 2), [q, other])
        elif roll < 0.55:
            c.rx(q, rng.choice([0.5, 1.0, 1.5]) * np.pi)
        else:
            getattr(c, rng.choice(["h", "s", "sdg", "x", "y", "z", "sx"]))(q)
            if rng.random() < 0.4:
                c.noise(
                    rng.choice(
                        [Channel.bit_flip(0.15), Channel.phase_flip(0.2), Channel.pauli(0.05, 0.1, 0.02)]
                    ),
                    q,
                )
    while written < 6:
        c.measure(written % n, written)
        written += 1
    c.readout_error(vorn.ReadoutError(0.1, 0.25), 0, 0)
    return c


def resets_and_mid_circuit_measurements():
    c = vorn.Circuit(3)
    c.measurements_collapse = True
    c.h(0)
    c.cx(0, 1)
    c.measure(0, 0)
    c.reset(0)
    c.h(0)
    c.cx(0, 2)
    c.measure(1, 1)
    c.h(1)
    c.measure(1, 2)
    c.reset(2)
    c.cx(0, 2)
    c.measure(2, 3)
    c.measure(0, 4)
    return c


def teleported_state():
    c = vorn.Circuit(3)
    c.h(0)
    c.s(0)
    teleport(c)
    c.sdg(2)
    c.h(2)
    c.measure(2, 2)
    return c


def x_check_on_zero():
    """An X check of a data qubit in |0>: its outcome is a fair coin that only the Z coin of the
    data qubit, carried back through the cx onto the check's control, can give the frames."""
    c = vorn.Circuit(3)
    c.h(1)
    c.cx(1, 0)
    c.cx(1, 2)
    c.h(1)
    c.measure(1, 0)
    c.measure(0, 1)
    c.measure(2, 2)
    return c


def read_at_the_end():
    """Without measurements_collapse a measured qubit used again is read from the final state."""
    c = vorn.Circuit(2)
    c.h(0)
    c.measure(0, 0)
    c.h(0)
    c.cx(0, 1)
    c.measure(1, 1)
    return c


def memory(kind, distance, rounds, noise):
    build = codes.repetition_code if kind == "repetition" else codes.rotated_surface_code
    return build(distance, rounds, noise)


def summary(exp, table):
    """A QEC run summed up: detectors fired (capped at 5) and whether the observable flipped."""
    fired = np.minimum(exp.detector_values(table).sum(axis=1), 5)
    flipped = np.bitwise_xor.reduce(table[:, exp.observable], axis=1)
    keys, counts = np.unique(fired * 2 + flipped, return_counts=True)
    return {int(k): int(v) for k, v in zip(keys, counts)}


# (name, builder, also against the trajectory state vector)
CIRCUITS = [
    ("GHZ in Z", lambda: ghz(5, "Z"), True),
    ("GHZ in X", lambda: ghz(5, "X"), True),
    ("resets and mid-circuit measurements", resets_and_mid_circuit_measurements, True),
    ("teleport with conditioned Paulis", teleported_state, True),
    ("X check on |0>", x_check_on_zero, True),
    ("measured qubit read at the end", read_at_the_end, False),
] + [
    (f"noisy random Clifford {seed}", lambda seed=seed: noisy_random_clifford(seed), True)
    for seed in range(4)
]


@pytest.mark.parametrize("name, build, trajectory", CIRCUITS, ids=[c[0] for c in CIRCUITS])
def test_shots_follow_the_shot_by_shot_distribution(name, build, trajectory):
    circuit = build()
    frames = vorn.counts(circuit, SHOTS, seed=1, method="frames")
    assert chi_square_p(frames, vorn.counts(circuit, SHOTS, seed=2, method="stabilizer")) > 1e-3
    if trajectory:
        assert chi_square_p(frames, vorn.counts(circuit, SHOTS, seed=3, method="trajectory")) > 1e-3


# Memory experiments: too many outcomes for a chi-square test on whole registers, so the test
# compares what a decoder would read (detectors fired, observable flipped); the 9-qubit repetition
# code runs on the trajectory state vector too.
MEMORY = [("repetition", 5, 2, 0.03, True), ("surface", 3, 3, 0.02, False)]


@pytest.mark.parametrize("kind, distance, rounds, noise, trajectory", MEMORY, ids=[m[0] for m in MEMORY])
def test_noisy_memory_experiments_follow_the_shot_by_shot_distribution(
    kind, distance, rounds, noise, trajectory
):
    exp = memory(kind, distance, rounds, noise)
    circuit = exp.circuit()
    frames = summary(exp, vorn.simulate(circuit, method="frames").samples(SHOTS, seed=4))
    tableau = summary(exp, vorn.simulate(circuit, method="stabilizer").samples(SHOTS, seed=5))
    assert chi_square_p(frames, tableau) > 1e-3, (frames, tableau)
    if trajectory:
        states = summary(exp, vorn.simulate(circuit, method="trajectory").samples(1500, seed=6))
        assert chi_square_p(frames, states) > 1e-3, (frames, states)


@pytest.mark.parametrize(
    "kind, distance, rounds", [("repetition", 5, 4), ("surface", 3, 3), ("surface", 5, 2)]
)
def test_noiseless_detectors_and_observable_are_zero_in_every_shot(kind, distance, rounds):
    exp = memory(kind, distance, rounds, 0.0)
    table = vorn.simulate(exp.circuit(), method="frames").samples(5000, seed=9)
    assert table.shape == (5000, exp.n_measurements)
    assert not exp.detector_values(table).any()
    assert not np.bitwise_xor.reduce(table[:, exp.observable], axis=1).any()
    # The bits that are constant (every Z check, the data) and the random ones (the X checks' first
    # round) are those of the shot-by-shot tableau.
    tableau = vorn.simulate(exp.circuit(), method="stabilizer").samples(500, seed=10)
    assert np.array_equal(table.min(axis=0) == table.max(axis=0), tableau.min(axis=0) == tableau.max(axis=0))


def test_memory_experiments_have_the_documented_size():
    exp = codes.rotated_surface_code(25, 25, 1e-3)
    assert exp.n_qubits == 1249
    assert exp.n_measurements == 624 * 25 + 625
    rep = codes.repetition_code(25, 25)
    assert (rep.n_qubits, rep.n_measurements) == (49, 24 * 25 + 25)


def test_packed_shots_are_the_table_packed_little_endian():
    circuit = noisy_random_clifford(7, n=5)
    circuit.measure(1, 8)  # a register of 9 bits: two bytes, the second partly used
    for method in ("frames", "stabilizer", "trajectory"):
        simulation = vorn.simulate(circuit, method=method)
        table = simulation.samples(3000, seed=11)
        packed = simulation.samples(3000, seed=11, packed=True)
        assert packed.dtype == np.uint8 and packed.shape == (3000, 2)
        assert np.array_equal(packed, np.packbits(table, axis=1, bitorder="little")), method


def test_shots_depend_on_the_seed_alone():
    simulation = vorn.simulate(memory("repetition", 4, 3, 0.05).circuit(), method="frames")
    threads = vorn.num_threads()
    try:
        vorn.set_num_threads(1)
        alone = simulation.samples(2500, seed=3)
        vorn.set_num_threads(2)
        assert np.array_equal(simulation.samples(2500, seed=3), alone)
    finally:
        vorn.set_num_threads(threads)
    # Fewer shots are the first rows of more; the first row is sample(seed); counts tally the table.
    assert np.array_equal(simulation.samples(700, seed=3), alone[:700])
    assert simulation.sample(seed=3) == list(alone[0])
    counts = simulation.counts(2500, seed=3)
    keys, tally = np.unique(alone[:, ::-1], axis=0, return_counts=True)
    assert counts == {"".join(map(str, k)): int(v) for k, v in zip(keys, tally)}
    assert not np.array_equal(simulation.samples(2500, seed=4), alone)


def test_auto_never_picks_frames():
    for circuit in (memory("surface", 3, 2, 0.01).circuit(), ghz(3, "Z"), teleported_state()):
        assert vorn.chosen_method(circuit) != "frames"
        assert vorn.simulate(circuit).method != "frames"
    simulation = vorn.simulate(ghz(3, "Z"), method="frames")
    assert (simulation.method, simulation.name) == ("frames", "Pauli frames")


def conditioned_h():
    c = vorn.Circuit(2)
    c.h(0)
    c.measure(0, 0)
    fix = vorn.Circuit(1)
    fix.h(0)
    c.conditioned([0], 1, fix, [1])
    return c


def amplitude_damping():
    c = vorn.Circuit(1)
    c.noise(Channel.amplitude_damping(0.1), [0])
    c.measure(0, 0)
    return c


def t_gate():
    c = vorn.Circuit(1)
    c.t(0)
    c.measure(0, 0)
    return c


@pytest.mark.parametrize(
    "build, words",
    [
        (t_gate, "requires a Clifford circuit"),
        (amplitude_damping, "requires Pauli noise"),
        (conditioned_h, "conditioned operation other than Pauli gates"),
    ],
)
def test_refusals_name_the_method_that_runs_the_circuit(build, words):
    with pytest.raises(ValueError, match=words) as refusal:
        vorn.simulate(build(), method="frames")
    assert "method='" in str(refusal.value)
    if build is conditioned_h:
        assert "method='stabilizer'" in str(refusal.value)
