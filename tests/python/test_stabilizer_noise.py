"""Pauli noise and readout errors on the stabilizer back end, shot by shot.

Distributions are checked against the state-vector trajectory back end with the same noise by a
chi-square test at fixed seeds; channels of probability 0 or 1 are checked exactly.
"""

import random

import numpy as np
import pytest

import vorn

from shot_helpers import chi_square_p
from test_stabilizer_shots import random_dynamic_clifford

Channel = vorn.Channel


def pauli_model():
    model = vorn.NoiseModel()
    model.add_all_qubit_error(Channel.depolarizing(0.08), ["h", "s", "sdg", "sx"])
    model.add_all_qubit_error(Channel.pauli(0.05, 0.02, 0.1), ["x", "y", "z"])
    model.add_all_qubit_error(Channel.depolarizing(0.1, 2), ["cx", "cz", "cy", "swap"])
    model.add_readout_error(vorn.ReadoutError(0.05, 0.15), [0, 1])
    model.add_all_qubit_readout_error(vorn.ReadoutError(0.1, 0.02))
    return model


@pytest.mark.parametrize("seed", range(5))
def test_noisy_clifford_circuits_agree_with_the_trajectory_method(seed):
    circuit = random_dynamic_clifford(seed)
    # Flips by hand as well: bit and phase flips between the gates.
    rng = random.Random(seed)
    for q in range(circuit.n_qubits):
        circuit.noise(rng.choice([Channel.bit_flip(0.2), Channel.phase_flip(0.3)]), q)
    circuit.h(0)
    circuit.measure(0, 0)
    model = pauli_model()
    assert vorn.chosen_method(vorn.with_noise(circuit, model)) == "stabilizer"
    ours = vorn.counts(circuit, shots=4000, seed=seed, noise=model)
    theirs = vorn.counts(circuit, shots=4000, seed=seed + 50, method="trajectory", noise=model)
    assert chi_square_p(ours, theirs) > 1e-3, (ours, theirs)


# (channel placed after x on qubit 0, then measured; the certain outcome)
CERTAIN = [
    (Channel.bit_flip(1.0), "0"),
    (Channel.bit_flip(0.0), "1"),
    (Channel.pauli(0.0, 1.0, 0.0), "0"),
    (Channel.phase_flip(1.0), "1"),
]


@pytest.mark.parametrize("channel,outcome", CERTAIN, ids=[c.name for c, _ in CERTAIN])
def test_certain_channels_are_exact(channel, outcome):
    c = vorn.Circuit(1)
    c.x(0)
    c.noise(channel, 0)
    c.measure(0, 0)
    assert vorn.counts(c, shots=50, seed=2, method="stabilizer") == {outcome: 50}


def test_certain_readout_errors_are_exact():
    c = vorn.Circuit(2)
    c.x(1)
    c.measure(0, 0)
    c.readout_error(vorn.ReadoutError(1.0, 0.0), 0, 0)
    c.measure(1, 1)
    c.readout_error(vorn.ReadoutError(0.0, 1.0), 1, 1)
    assert vorn.counts(c, shots=50, seed=2, method="stabilizer") == {"01": 50}


def test_non_pauli_channels_go_to_the_state_vector():
    c = vorn.Circuit(1)
    c.x(0)
    c.noise(Channel.amplitude_damping(0.5), 0)
    c.measure(0, 0)
    assert vorn.chosen_method(c) == "trajectory"
    with pytest.raises(ValueError, match="Pauli"):
        vorn.simulate(c, method="stabilizer")


def test_noisy_repetition_code_on_two_hundred_qubits():
    """Readout errors alone flip each syndrome bit with their probability; the code runs in
    polynomial time (201 qubits, 5 rounds) and the flips come out at the expected rate."""
    data = 101
    c = vorn.Circuit(2 * data - 1)
    clbit = 0
    for _ in range(5):
        for i in range(data - 1):
            c.cx(i, data + i)
            c.cx(i + 1, data + i)
        for i in range(data - 1):
            c.measure(data + i, clbit)
            clbit += 1
            c.reset(data + i)
    model = vorn.NoiseModel()
    model.add_all_qubit_readout_error(vorn.ReadoutError(0.1, 0.1))
    table = vorn.simulate(c, noise=model).samples(200, seed=4)
    assert table.shape == (200, 5 * (data - 1))
    assert abs(table.mean() - 0.1) < 0.01
    # Depolarizing noise on every CX as well: still the tableau, and errors now show up in rounds.
    model.add_all_qubit_error(Channel.depolarizing(0.01, 2), "cx")
    noisy = vorn.with_noise(c, model)
    assert vorn.chosen_method(noisy) == "stabilizer"
    assert vorn.simulate(noisy).samples(200, seed=4).mean() > 0.1


def test_noisy_shots_depend_on_the_seed_alone():
    circuit = random_dynamic_clifford(3)
    noisy = vorn.with_noise(circuit, pauli_model())
    before = vorn.num_threads()
    tables = []
    try:
        for threads in (1, 2, 3):
            vorn.set_num_threads(threads)
            tables.append(vorn.simulate(noisy, method="stabilizer").samples(3000, seed=5))
    finally:
        vorn.set_num_threads(before)
    assert np.array_equal(tables[0], tables[1])
    assert np.array_equal(tables[0], tables[2])
