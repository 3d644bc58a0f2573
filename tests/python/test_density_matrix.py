"""The exact reference: method="density_matrix" on simulate and counts.

Its density matrix is checked against the state vector on pure circuits and against Qiskit Aer's
density-matrix method on random circuits with resets (channels); its shots against the trajectory
method on dynamic circuits with a two-sample chi-square test at fixed seeds.
"""

import numpy as np
import pytest

import vorn
from shot_helpers import chi_square_p, teleport

FIVE_METHODS = "method must be 'auto', 'statevector', 'stabilizer', 'trajectory', or 'density_matrix'"


def _random_circuit(seed, n, layers, resets=False):
    rng = np.random.default_rng(seed)
    c = vorn.Circuit(n)
    for _ in range(layers):
        q = rng.permutation(n)
        c.u(int(q[0]), *rng.uniform(-3, 3, 3))
        c.cx(int(q[1]), int(q[2]))
        c.rzz(int(q[0]), int(q[2]), float(rng.uniform(-3, 3)))
        c.ccx(int(q[2]), int(q[0]), int(q[1]))
        c.t(int(q[1]))
        c.ry(int(q[2]), float(rng.uniform(-3, 3)))
        c.x(int(q[-1]))
        if resets:
            c.reset(int(q[0]))
    return c


def test_method_name_on_the_new_calls_only():
    c = vorn.Circuit(2)
    c.h(0)
    c.cx(0, 1)
    c.measure_all()
    sim = vorn.simulate(c, method="density_matrix")
    assert sim.name == "density matrix"
    assert set(vorn.counts(c, shots=100, seed=1, method="density_matrix")) == {"00", "11"}
    assert vorn.chosen_method(c) == "stabilizer"
    for call in (
        lambda: vorn.simulate(c, method="density"),
        lambda: vorn.counts(c, shots=5, method="densitymatrix"),
    ):
        with pytest.raises(ValueError) as error:
            call()
        assert str(error.value) == FIVE_METHODS
    # The first functions keep their three names and their message.
    for call in (
        lambda: vorn.sample(c, method="density_matrix"),
        lambda: vorn.expval(c, "ZZ", method="density_matrix"),
    ):
        with pytest.raises(ValueError) as error:
            call()
        assert str(error.value) == "method must be 'auto', 'statevector', or 'stabilizer'"


@pytest.mark.parametrize("seed", [11, 12, 13])
def test_pure_circuit_is_the_outer_product_of_the_state(seed):
    c = _random_circuit(seed, 4, 5)
    psi = np.array(vorn.run(c))
    sim = vorn.simulate(c, method="density_matrix")
    rho = sim.density_matrix
    assert rho.shape == (16, 16) and rho.dtype == np.complex128
    np.testing.assert_allclose(rho, np.outer(psi, psi.conj()), atol=1e-12)
    np.testing.assert_allclose(sim.probabilities(), np.abs(psi) ** 2, atol=1e-12)
    hamiltonian = [(0.5, "ZZII"), (-1.5, "IXYI"), (2.0, "ZIIX")]
    assert sim.expval(hamiltonian) == pytest.approx(
        vorn.expval(c, hamiltonian, method="statevector"), abs=1e-12
    )
    assert sim.expval("YIIZ") == pytest.approx(vorn.expval(c, "YIIZ", method="statevector"), abs=1e-12)


def test_other_back_ends_keep_no_density_matrix():
    c = vorn.Circuit(1)
    c.t(0)
    sim = vorn.simulate(c)
    for read in (lambda: sim.density_matrix, sim.probabilities):
        with pytest.raises(ValueError, match="keeps no density matrix"):
            read()


def test_wide_circuits_are_refused():
    with pytest.raises(ValueError, match="at most 12 qubits"):
        vorn.simulate(vorn.Circuit(13), method="density_matrix")


def _aer_density_matrix(circuit):
    qiskit = pytest.importorskip("qiskit")
    aer = pytest.importorskip("qiskit_aer")
    theirs = vorn.to_qiskit(circuit)
    theirs.save_density_matrix()
    simulator = aer.AerSimulator(method="density_matrix")
    result = simulator.run(qiskit.transpile(theirs, simulator, optimization_level=0)).result()
    return np.asarray(result.data(0)["density_matrix"])


@pytest.mark.parametrize("seed", [21, 22, 23, 24])
def test_density_matrix_agrees_with_aer_on_circuits_with_resets(seed):
    c = _random_circuit(seed, 5, 6, resets=True)
    ours = vorn.simulate(c, method="density_matrix").density_matrix
    np.testing.assert_allclose(ours, _aer_density_matrix(c), rtol=0, atol=1e-10)


def _dynamic_circuit(seed):
    """Mid-circuit measurements, resets and feed-forward on 4 qubits."""
    rng = np.random.default_rng(seed)
    c = vorn.Circuit(4)
    for q in range(4):
        c.ry(q, float(rng.uniform(0.3, 2.8)))
    c.cx(0, 1)
    c.measure(1, 0)
    c.reset(1)
    c.ry(1, float(rng.uniform(0.3, 2.8)))
    c.cx(2, 3)
    c.measure(3, 1)
    fix = vorn.Circuit(1)
    fix.rx(0, float(rng.uniform(0.3, 2.8)))
    c.conditioned([0, 1], int(rng.integers(0, 4)), fix, [2])
    c.cx(2, 0)
    c.measure(0, 2)
    c.measure(1, 3)
    c.measure(2, 4)
    return c


@pytest.mark.parametrize("seed", [31, 32, 33])
def test_shots_agree_with_trajectories(seed):
    c = _dynamic_circuit(seed)
    exact = vorn.counts(c, shots=20000, seed=seed, method="density_matrix")
    trajectories = vorn.counts(c, shots=4000, seed=seed, method="trajectory")
    assert sum(exact.values()) == 20000
    assert chi_square_p(exact, trajectories) > 1e-3, (exact, trajectories)


def test_feed_forward_is_exact():
    """Teleport ry(0.8)|0>: the target qubit holds it whatever the outcomes."""
    c = vorn.Circuit(3)
    c.ry(0, 0.8)
    teleport(c)
    sim = vorn.simulate(c, method="density_matrix")
    assert sim.expval("ZII") == pytest.approx(np.cos(0.8), abs=1e-12)
    assert sim.expval("XII") == pytest.approx(np.sin(0.8), abs=1e-12)
    p = sim.probabilities().reshape(2, 4).sum(axis=1)
    np.testing.assert_allclose(p, [np.cos(0.4) ** 2, np.sin(0.4) ** 2], atol=1e-12)


def _noise_model(seed):
    """Every kind of channel the model offers, readout errors included."""
    rng = np.random.default_rng(seed)
    # A random channel on one qubit: the blocks of a random isometry.
    q, _ = np.linalg.qr(rng.normal(size=(6, 6)) + 1j * rng.normal(size=(6, 6)))
    kraus = [q[2 * i : 2 * i + 2, :2] for i in range(3)]
    model = vorn.NoiseModel()
    model.add_all_qubit_error(vorn.Channel.depolarizing(0.03), ["u", "ry"])
    model.add_all_qubit_error(vorn.Channel.amplitude_damping(0.07), ["ry"])
    model.add_all_qubit_error(vorn.Channel.phase_damping(0.11), ["t"])
    model.add_all_qubit_error(vorn.Channel.pauli(0.01, 0.02, 0.04), ["t"])
    model.add_all_qubit_error(vorn.Channel.depolarizing(0.05, 2), ["cx", "rzz"])
    model.add_error(vorn.Channel.kraus(kraus), ["u"], [1])
    model.add_all_qubit_error(vorn.Channel.bit_flip(0.06), ["x"])
    model.add_error(vorn.Channel.phase_flip(0.08), ["t"], [2])
    model.add_all_qubit_readout_error(vorn.ReadoutError(0.02, 0.05))
    model.add_readout_error(vorn.ReadoutError(0.1, 0.0), [2])
    return model


@pytest.mark.parametrize("seed", [41, 42, 43, 44, 45])
def test_noisy_density_matrix_agrees_with_aer(seed):
    aer = pytest.importorskip("qiskit_aer")
    c = _random_circuit(seed, 4, 4, resets=seed % 2 == 1)
    model = _noise_model(seed)
    ours = vorn.simulate(c, method="density_matrix", noise=model).density_matrix
    theirs = vorn.to_qiskit(c)
    theirs.save_density_matrix()
    simulator = aer.AerSimulator(method="density_matrix", noise_model=vorn.to_aer_noise_model(model))
    expected = np.asarray(simulator.run(theirs).result().data(0)["density_matrix"])
    np.testing.assert_allclose(ours, expected, rtol=0, atol=1e-10)


@pytest.mark.parametrize("seed", [51, 52])
def test_noisy_trajectory_counts_agree_with_the_density_matrix(seed):
    c = _random_circuit(seed, 4, 3)
    c.measure_all()
    model = _noise_model(seed)
    exact = vorn.counts(c, shots=20000, seed=seed, method="density_matrix", noise=model)
    trajectories = vorn.counts(c, shots=4000, seed=seed, method="trajectory", noise=model)
    assert chi_square_p(exact, trajectories) > 1e-3, (exact, trajectories)


def test_readout_errors_are_exact():
    c = vorn.Circuit(2)
    c.x(1)
    c.measure_all()
    model = vorn.NoiseModel()
    model.add_readout_error(vorn.ReadoutError(0.25, 0.5), [0, 1])
    # Qubit 0 reads 1 with 0.25, qubit 1 reads 0 with 0.5: four registers, 0.375 / 0.375 / 0.125 / 0.125.
    counts = vorn.counts(c, shots=40000, seed=3, method="density_matrix", noise=model)
    for key, p in {"00": 0.375, "10": 0.375, "01": 0.125, "11": 0.125}.items():
        assert counts[key] / 40000 == pytest.approx(p, abs=0.01)
