"""One table of circuits run on every method that accepts it: the state vector (exact and wide
fusion), the stabilizer tableau, trajectories and the density matrix must agree: exactly (to
rounding) where both methods are exact, by a chi-square test against the density matrix's exact
distribution where a method samples.
"""

import numpy as np
import pytest

import vorn
from shot_helpers import chi_square_p, teleport

HEAD = 'OPENQASM 2.0;\ninclude "qelib1.inc";\n'
METHODS = ["auto", "statevector", "stabilizer", "trajectory", "density_matrix"]
SHOTS = 3000


def bell():
    c = vorn.Circuit(2)
    c.h(0)
    c.cx(0, 1)
    c.measure_all()
    return c


def rotations_in_a_block():
    sub = vorn.Circuit(2)
    sub.ry(0, 0.7)
    sub.cx(0, 1)
    sub.t(1)
    c = vorn.Circuit(3)
    c.h(2)
    c.append(sub, [2, 0], "b")
    c.crx(0, 1, 1.3)
    c.barrier()
    c.h(1)
    c.measure_all()
    return c


def clifford_teleport():
    c = vorn.Circuit(3)
    c.h(0)
    c.s(0)
    return teleport(c)


def u_teleport():
    c = vorn.Circuit(3)
    c.u(0, 1.1, 0.4, -0.7)
    teleport(c)
    c.measure(2, 2)
    return c


def reuse_collapsing():
    c = vorn.Circuit(2)
    c.h(0)
    c.measure(0, 0)
    c.h(0)
    c.cx(0, 1)
    c.measure(0, 1)
    c.measure(1, 2)
    c.measurements_collapse = True
    return c


def pauli_noise():
    c = bell()
    c.noise(vorn.Channel.depolarizing(0.2, 2), [0, 1])
    c.noise(vorn.Channel.bit_flip(0.1), [1])
    c.measure_all()
    c.readout_error(vorn.ReadoutError(0.05, 0.1), 0, 0)
    return c


def damping():
    c = vorn.Circuit(2)
    c.x(0)
    c.ry(1, 0.9)
    c.noise(vorn.Channel.amplitude_damping(0.4), [0])
    c.cx(1, 0)
    c.noise(vorn.Channel.phase_damping(0.3), [1])
    c.h(1)
    c.measure_all()
    return c


def reset_in_a_block():
    sub = vorn.Circuit(1)
    sub.reset(0)
    c = vorn.Circuit(2)
    c.h(0)
    c.cx(0, 1)
    c.append(sub, [0], "r")
    c.h(0)
    c.measure_all()
    return c


def file_with_leading_resets():
    body = "reset q[0];\nreset q[1];\nh q[0];\nrz(0.3) q[0];\ncx q[0],q[1];\nh q[1];\nmeasure q -> c;\n"
    return vorn.from_qasm(HEAD + "qreg q[2];\ncreg c[2];\n" + body, dialect="standard")


# (name, builder, Clifford for the tableau, simulated once with a final state)
CIRCUITS = [
    ("bell", bell, True, True),
    ("rotations in a block", rotations_in_a_block, False, True),
    ("teleport, Clifford", clifford_teleport, True, False),
    ("teleport, u", u_teleport, False, False),
    ("measured qubit used again", reuse_collapsing, True, False),
    ("Pauli noise and readout errors", pauli_noise, True, False),
    ("damping", damping, False, False),
    ("reset in a block", reset_in_a_block, True, False),
    ("file with leading resets", file_with_leading_resets, False, True),
]
IDS = [name for name, *_ in CIRCUITS]


@pytest.mark.parametrize("name, build, clifford, once", CIRCUITS, ids=IDS)
def test_every_method_that_accepts_a_circuit_draws_its_distribution(name, build, clifford, once):
    circuit = build()
    reference = vorn.simulate(circuit, method="density_matrix").counts(SHOTS, seed=1)
    accepted = []
    for seed, method in enumerate(METHODS, start=2):
        for fusion in ("exact", "wide") if method in ("auto", "statevector") else ("exact",):
            try:
                simulation = vorn.simulate(circuit, method=method, fusion=fusion)
            except ValueError as refusal:
                assert method == "stabilizer" and not clifford, (method, refusal)
                continue
            accepted.append(method)
            counts = simulation.counts(SHOTS, seed=seed)
            assert chi_square_p(counts, reference) > 1e-3, (method, fusion, counts, reference)
    assert ("stabilizer" in accepted) == clifford


@pytest.mark.parametrize(
    "name, build, clifford, once", [c for c in CIRCUITS if c[3]], ids=[c[0] for c in CIRCUITS if c[3]]
)
def test_exact_methods_agree_on_the_final_state(name, build, clifford, once):
    circuit = build()
    psi = np.asarray(vorn.simulate(circuit, method="statevector").state)
    wide = np.asarray(vorn.simulate(circuit, method="statevector", fusion="wide").state)
    assert np.max(np.abs(psi - wide)) < 1e-12
    rho = vorn.simulate(circuit, method="density_matrix").density_matrix
    assert np.max(np.abs(rho - np.outer(psi, psi.conj()))) < 1e-12
    n = circuit.n_qubits
    paulis = ["Z" * n, "X" * n, "Y" + "Z" * (n - 1), "I" * (n - 1) + "X"]
    for pauli in paulis:
        value = vorn.expval(circuit, pauli, method="statevector")
        assert abs(vorn.simulate(circuit, method="density_matrix").expval(pauli) - value) < 1e-12
        if clifford:
            assert abs(vorn.expval(circuit, pauli, method="stabilizer") - value) < 1e-12


@pytest.mark.parametrize("name, build, clifford, once", CIRCUITS, ids=IDS)
def test_frames_draw_the_distribution_of_every_circuit_the_tableau_takes(name, build, clifford, once):
    """The Pauli-frame method takes what the tableau takes shot by shot (its conditioned operations
    here are Pauli gates) and refuses the rest, naming the methods that run it."""
    circuit = build()
    if not clifford:
        with pytest.raises(ValueError, match="frames backend requires"):
            vorn.simulate(circuit, method="frames")
        return
    reference = vorn.simulate(circuit, method="density_matrix").counts(SHOTS, seed=1)
    counts = vorn.simulate(circuit, method="frames").counts(SHOTS, seed=len(METHODS) + 2)
    assert chi_square_p(counts, reference) > 1e-3, (counts, reference)
