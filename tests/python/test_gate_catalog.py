"""The read-only gate catalog (vorn.gate_catalog, vorn.gate_matrix), from which the API reference's
gate table is generated: each entry must describe the builder of the same name and the matrix the
simulator applies."""

import numpy as np
import pytest

import vorn

CATALOG = vorn.gate_catalog()


def _applied(gate, angles):
    """The simulator's matrix of a builder call on qubits 0..k-1, column by column."""
    k = gate["n_qubits"]
    circuit = vorn.Circuit(k)
    qubits = dict(zip(gate["arguments"][:k], range(k)))
    # By keyword: the catalog's argument names must be the builder's.
    getattr(circuit, gate["name"])(**qubits, **dict(zip(gate["arguments"][k:], angles)))
    columns = []
    for column in range(2**k):
        basis = np.zeros(2**k, dtype=complex)
        basis[column] = 1
        columns.append(np.asarray(vorn.State.from_numpy(basis).evolve(circuit)))
    return np.array(columns).T


@pytest.mark.parametrize("gate", CATALOG, ids=[gate["name"] for gate in CATALOG])
def test_each_entry_is_its_builder_and_the_matrix_the_simulator_applies(gate):
    angles = list(np.random.default_rng(len(gate["name"])).uniform(-4, 4, gate["n_angles"]))
    matrix = vorn.gate_matrix(gate["name"], angles)
    assert matrix.shape == (2 ** gate["n_qubits"],) * 2 and matrix.dtype == np.complex128
    np.testing.assert_allclose(matrix, _applied(gate, angles), atol=1e-12)
    assert len(gate["arguments"]) == gate["n_qubits"] + gate["n_angles"]
    circuit = vorn.Circuit(gate["n_qubits"])
    getattr(circuit, gate["name"])(*range(gate["n_qubits"]), *angles)
    assert vorn.is_clifford(circuit) == gate["clifford"]
    assert gate["qasm"] in vorn.to_qasm(circuit)
    assert gate["standard_qasm"] in vorn.to_qasm(circuit, dialect="standard")


@pytest.mark.parametrize(
    "name, angles, message",
    [
        ("measure", [], "vorn: no gate kind is named 'measure' \\(vorn.gate_catalog\\(\\) lists them\\)"),
        ("RX", [0.1], "vorn: no gate kind is named 'RX'"),
        ("rx", [], "^vorn: rx takes 1 angle, got 0$"),
        ("h", [0.1], "^vorn: h takes 0 angles, got 1$"),
        ("u", [1, 2], "^vorn: u takes 3 angles, got 2$"),
    ],
)
def test_gate_matrix_refuses_unknown_kinds_and_wrong_angle_counts(name, angles, message):
    with pytest.raises(ValueError, match=message):
        vorn.gate_matrix(name, angles)
