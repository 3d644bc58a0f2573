"""Noise: channels, readout errors and models as values, their records in circuits, and shots.

Distributions are checked against Qiskit Aer running the same circuit (through ``to_qiskit``) under
the same model (through ``to_aer_noise_model``) with a chi-square test at fixed seeds; certain
outcomes are checked exactly.
"""

import copy
import pickle

import numpy as np
import pytest

import vorn
from shot_helpers import chi_square_p, teleport
from vorn import Channel, NoiseModel, ReadoutError


# ---- values ----


@pytest.mark.parametrize(
    "make,message",
    [
        (lambda: Channel.depolarizing(-0.1), "probability of depolarizing must lie in [0, 1], got -0.1"),
        (lambda: Channel.depolarizing(1.01, 2), "probability of depolarizing must lie in [0, 1], got 1.01"),
        (lambda: Channel.depolarizing(0.1, 3), "depolarizing acts on 1 or 2 qubits, got 3"),
        (lambda: Channel.bit_flip(float("nan")), "probability of bit_flip must lie in [0, 1], got nan"),
        (lambda: Channel.phase_flip(2), "probability of phase_flip must lie in [0, 1], got 2"),
        (lambda: Channel.pauli(0.5, 0.5, 0.5), "probabilities of pauli sum to 1.5, more than 1"),
        (lambda: Channel.pauli(0.1, 0.1, -0.1), "pz of pauli must lie in [0, 1], got -0.1"),
        (lambda: Channel.amplitude_damping(1.5), "gamma of amplitude_damping must lie in [0, 1], got 1.5"),
        (lambda: Channel.phase_damping(-0.5), "lambda of phase_damping must lie in [0, 1], got -0.5"),
        (lambda: ReadoutError(-0.1, 0.0), "p1_given0 of a readout error must lie in [0, 1], got -0.1"),
        (lambda: ReadoutError(0.0, float("inf")), "p0_given1 of a readout error must lie in [0, 1], got inf"),
        (lambda: Channel.kraus([np.eye(2), np.eye(2)]), "not complete"),
        (lambda: Channel.kraus([np.eye(3)]), "not 2^n x 2^n"),
        (lambda: Channel.kraus([np.ones(4)]), "square 2-D array"),
        (lambda: Channel.kraus([]), "at least one matrix"),
    ],
)
def test_bad_arguments_raise_value_error(make, message):
    with pytest.raises(ValueError, match="^vorn: ") as raised:
        make()
    assert message in str(raised.value)


CHANNELS = [
    Channel.depolarizing(0.3),
    Channel.depolarizing(0.6, 2),
    Channel.bit_flip(0.2),
    Channel.phase_flip(0.1),
    Channel.pauli(0.1, 0.2, 0.3),
    Channel.amplitude_damping(0.4),
    Channel.phase_damping(0.5),
    Channel.kraus([np.sqrt(0.5) * np.eye(2), np.sqrt(0.5) * np.array([[0, 1], [1, 0]])]),
]


@pytest.mark.parametrize("channel", CHANNELS, ids=lambda c: c.name)
def test_kraus_sets_are_complete_and_values_round_trip(channel):
    dim = 2**channel.n_qubits
    total = sum(k.conj().T @ k for k in channel.kraus_matrices)
    assert np.allclose(total, np.eye(dim), atol=1e-12)
    assert pickle.loads(pickle.dumps(channel)) == channel
    assert copy.copy(channel) == channel and copy.deepcopy(channel) == channel
    c = vorn.Circuit(3)
    c.noise(channel, list(range(channel.n_qubits)))
    assert pickle.loads(pickle.dumps(c))[0].channel == channel
    assert c[0].kind == "noise"


def test_pauli_forms():
    assert Channel.depolarizing(0.4).pauli_probabilities == pytest.approx([0.7, 0.1, 0.1, 0.1])
    two = Channel.depolarizing(0.32, 2).pauli_probabilities
    assert len(two) == 16 and two[0] == pytest.approx(0.7) and two[1:] == pytest.approx([0.02] * 15)
    assert Channel.pauli(0.1, 0.2, 0.3).pauli_probabilities == pytest.approx([0.4, 0.1, 0.2, 0.3])
    assert Channel.bit_flip(0.25).is_pauli and not Channel.amplitude_damping(0.1).is_pauli
    with pytest.raises(ValueError, match="Pauli probabilities"):
        Channel.phase_damping(0.1).pauli_probabilities
    gamma = 0.36
    k0, k1 = Channel.amplitude_damping(gamma).kraus_matrices
    assert np.allclose(k0, [[1, 0], [0, 0.8]]) and np.allclose(k1, [[0, 0.6], [0, 0]])


def test_models_pickle_copy_and_check_their_rules():
    model = NoiseModel()
    model.add_all_qubit_error(Channel.depolarizing(0.01), ["h", "x", "u"])
    model.add_all_qubit_error(Channel.depolarizing(0.02, 2), "cx")
    model.add_error(Channel.amplitude_damping(0.1), ["x"], 3)
    model.add_readout_error(ReadoutError(0.02, 0.05), [0, 1])
    model.add_all_qubit_readout_error(ReadoutError(0.01, 0.01))
    assert pickle.loads(pickle.dumps(model)) == model
    assert copy.deepcopy(model) == model and copy.copy(model) == model
    assert model.rules[2] == (Channel.amplitude_damping(0.1), ["x"], [3])
    assert model.readout_rules[2] == (ReadoutError(0.01, 0.01), None)
    other = copy.copy(model)
    other.add_readout_error(ReadoutError(0.5, 0.5), 7)
    assert other != model
    with pytest.raises(ValueError, match="unknown gate kind 'hadamard'"):
        model.add_all_qubit_error(Channel.bit_flip(0.1), "hadamard")
    with pytest.raises(ValueError, match="cannot follow 'cx'"):
        model.add_all_qubit_error(Channel.bit_flip(0.1), ["cx"])
    with pytest.raises(ValueError, match="measurements take readout errors"):
        model.add_all_qubit_error(Channel.bit_flip(0.1), ["measure"])
    assert pickle.loads(pickle.dumps(model)) == model  # the refused rules left it as it was


# ---- records in circuits ----


def test_with_noise_places_records_after_gates_and_measurements():
    model = NoiseModel()
    model.add_all_qubit_error(Channel.depolarizing(0.1), "h")
    model.add_all_qubit_error(Channel.depolarizing(0.1, 2), "cx")
    model.add_readout_error(ReadoutError(0.1, 0.2), 1)
    c = vorn.Circuit(2)
    c.h(0)
    c.cx(0, 1)
    c.measure_all()
    noisy = vorn.with_noise(c, model)
    assert [(r.kind, r.qubits) for r in noisy] == [
        ("h", (0,)),
        ("noise", (0,)),
        ("cx", (0, 1)),
        ("noise", (0, 1)),
        ("measure", (0,)),
        ("measure", (1,)),
        ("readout_error", (1,)),
    ]
    assert noisy[3].channel == Channel.depolarizing(0.1, 2)
    assert noisy[6].clbit == 1 and noisy[6].params == (0.1, 0.2)
    assert len(c) == 4  # the circuit itself is unchanged


def test_writers_refuse_noise_and_the_diagram_draws_it():
    c = vorn.Circuit(2)
    c.h(0)
    c.noise(Channel.amplitude_damping(0.05), 0)
    c.measure(1, 0)
    c.readout_error(ReadoutError(0.01, 0.02), 1, 0)
    for dialect in ("vorn", "standard"):
        with pytest.raises(ValueError, match="^qasm: a noise channel has no OpenQASM statement"):
            vorn.to_qasm(c, dialect=dialect)
    text = c.print()
    assert "amplitude_damping(0.05)" in text and "RO(0.01,0.02)" in text
    with pytest.raises(ValueError, match="cannot be placed on 1 qubits"):
        c.noise(Channel.depolarizing(0.1, 2), [0])


# ---- shots ----


def bell():
    c = vorn.Circuit(2)
    c.h(0)
    c.cx(0, 1)
    c.measure_all()
    return c


@pytest.mark.parametrize(
    "build,expected",
    [
        (lambda c: c.noise(Channel.bit_flip(1.0), 0), "1"),
        (lambda c: c.noise(Channel.depolarizing(0.0), 0), "0"),
        (lambda c: (c.x(0), c.noise(Channel.amplitude_damping(1.0), 0)), "0"),
        (lambda c: (c.h(0), c.noise(Channel.phase_flip(1.0), 0), c.h(0)), "1"),
        (lambda c: (c.x(0), c.noise(Channel.phase_damping(1.0), 0)), "1"),
    ],
)
def test_certain_channels_give_certain_counts(build, expected):
    c = vorn.Circuit(1)
    build(c)
    c.measure(0, 0)
    assert vorn.counts(c, shots=200, seed=4) == {expected: 200}


def test_readout_certainties_and_the_noise_keyword():
    model = NoiseModel()
    model.add_all_qubit_readout_error(ReadoutError(1.0, 0.0))
    c = vorn.Circuit(2)
    c.x(1)
    c.measure_all()
    assert vorn.counts(c, shots=100, seed=1, noise=model) == {"11": 100}
    simulation = vorn.simulate(c, noise=model)
    assert simulation.name == "stabilizer"  # Clifford, readout errors only: the tableau runs it
    assert simulation.samples(10, seed=2).tolist() == [[1, 1]] * 10
    assert vorn.counts(c, shots=100, seed=1) == {"10": 100}  # without the keyword, no noise


def test_a_noisy_simulation_has_no_single_state():
    c = vorn.Circuit(1)
    c.t(0)
    c.noise(Channel.amplitude_damping(0.5), 0)
    c.measure(0, 0)
    simulation = vorn.simulate(c)
    assert simulation.name == "trajectory"
    with pytest.raises(ValueError, match="shot by shot"):
        simulation.state
    with pytest.raises(ValueError, match="no single final state"):
        simulation.expval("Z")


def test_shots_are_the_same_at_every_thread_count():
    model = NoiseModel()
    model.add_all_qubit_error(Channel.amplitude_damping(0.2), ["h", "x"])
    model.add_all_qubit_error(Channel.depolarizing(0.1, 2), "cx")
    model.add_all_qubit_readout_error(ReadoutError(0.05, 0.1))
    c = vorn.Circuit(4)
    for q in range(4):
        c.h(q)
    for q in range(3):
        c.cx(q, q + 1)
    c.measure_all()
    before = vorn.num_threads()
    tables = []
    try:
        for threads in (1, 2, 3):
            vorn.set_num_threads(threads)
            tables.append(vorn.simulate(c, noise=model).samples(500, seed=9))
    finally:
        vorn.set_num_threads(before)
    assert np.array_equal(tables[0], tables[1]) and np.array_equal(tables[0], tables[2])


# ---- against Aer ----


def aer_counts(circuit, model, shots, seed):
    aer = pytest.importorskip("qiskit_aer")
    simulator = aer.AerSimulator(method="statevector", noise_model=vorn.to_aer_noise_model(model))
    result = simulator.run(vorn.to_qiskit(circuit), shots=shots, seed_simulator=seed).result()
    return {key.replace(" ", ""): value for key, value in result.get_counts().items()}


def ghz(n):
    c = vorn.Circuit(n)
    c.h(0)
    for q in range(n - 1):
        c.cx(q, q + 1)
    c.measure_all()
    return c


def mixed_circuit():
    c = vorn.Circuit(3)
    c.h(0)
    c.ry(1, 0.7)
    c.cx(0, 2)
    c.u(2, 0.3, 0.2, 0.1)
    c.cz(1, 2)
    c.x(1)
    c.measure_all()
    return c


def depolarizing_model():
    model = NoiseModel()
    model.add_all_qubit_error(Channel.depolarizing(0.05), ["h", "x", "ry", "u"])
    model.add_all_qubit_error(Channel.depolarizing(0.1, 2), ["cx", "cz"])
    model.add_all_qubit_readout_error(ReadoutError(0.02, 0.08))
    return model


def relaxation_model():
    model = NoiseModel()
    model.add_all_qubit_error(Channel.amplitude_damping(0.15), ["h", "x", "ry", "u"])
    model.add_all_qubit_error(Channel.phase_damping(0.2), ["h", "ry"])
    model.add_error(Channel.pauli(0.05, 0.1, 0.15), ["x"], [1])
    model.add_error(
        Channel.kraus(
            [np.sqrt(0.9) * np.eye(4), np.sqrt(0.1) * np.kron(np.diag([1, -1]), np.array([[0, 1], [1, 0]]))]
        ),
        ["cx"],
        [0, 2],
    )
    model.add_all_qubit_error(Channel.depolarizing(0.2, 2), ["cz", "cx"])
    model.add_readout_error(ReadoutError(0.1, 0.0), [2])
    return model


def teleportation():
    c = vorn.Circuit(3)
    c.u(0, 1.1, 0.4, -0.7)
    teleport(c)
    c.measure(2, 2)
    return c


@pytest.mark.parametrize(
    "circuit,model",
    [
        (teleportation(), depolarizing_model()),
        (teleportation(), relaxation_model()),
        (bell(), depolarizing_model()),
        (ghz(4), depolarizing_model()),
        (mixed_circuit(), depolarizing_model()),
        (ghz(3), relaxation_model()),
        (mixed_circuit(), relaxation_model()),
    ],
    ids=["teleport", "teleport-relaxation", "bell", "ghz4", "mixed", "ghz3-relaxation", "mixed-relaxation"],
)
def test_counts_agree_with_aer_under_the_same_model(circuit, model):
    ours = vorn.counts(circuit, shots=4000, seed=17, noise=model)
    theirs = aer_counts(circuit, model, 4000, 17)
    assert chi_square_p(ours, theirs) > 1e-3, (ours, theirs)


def test_the_converter_names_the_gates_qiskit_has():
    pytest.importorskip("qiskit_aer")
    model = NoiseModel()
    model.add_all_qubit_error(Channel.bit_flip(0.1), ["u", "sx", "reset"])
    model.add_all_qubit_error(Channel.depolarizing(0.1, 2), ["cu", "cp"])
    aer = vorn.to_aer_noise_model(model)
    assert {"u", "sx", "reset", "cu3", "cu1"} <= set(aer.noise_instructions)
