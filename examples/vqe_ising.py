"""A variational eigensolver for the transverse-field Ising chain, with exact gradients.

    H = -J sum_i Z_i Z_{i+1} - g sum_i X_i        (open chain of n qubits)

The ansatz is built once with symbolic angles (layers of ry and rz, then a cx ladder); SciPy's
BFGS minimises <H> with vorn.gradient's adjoint gradient as the Jacobian, each call running the
compiled circuit at new values without building or lowering anything again. The energy found is
checked against the lowest eigenvalue of H by exact diagonalisation with NumPy.

Run: python examples/vqe_ising.py [n_qubits] [layers]
"""

import sys

import numpy as np

import vorn


def ising_hamiltonian(n, coupling=1.0, field=1.0):
    """(coefficient, Pauli string) terms; the rightmost character acts on qubit 0."""
    terms = []
    for i in range(n - 1):
        pauli = ["I"] * n
        pauli[n - 1 - i] = pauli[n - 2 - i] = "Z"
        terms.append((-coupling, "".join(pauli)))
    for i in range(n):
        pauli = ["I"] * n
        pauli[n - 1 - i] = "X"
        terms.append((-field, "".join(pauli)))
    return terms


def exact_ground_energy(terms, n):
    """The lowest eigenvalue of the Hamiltonian as a dense 2^n x 2^n matrix."""
    single = {
        "I": np.eye(2),
        "X": np.array([[0, 1], [1, 0]]),
        "Y": np.array([[0, -1j], [1j, 0]]),
        "Z": np.diag([1, -1]),
    }
    matrix = np.zeros((2**n, 2**n), dtype=complex)
    for coefficient, pauli in terms:
        product = np.array([[1.0]])
        for letter in pauli:  # leftmost letter is the most significant qubit
            product = np.kron(product, single[letter])
        matrix += coefficient * product
    return float(np.linalg.eigvalsh(matrix)[0])


def ansatz(n, layers):
    theta = vorn.ParameterVector("theta", 2 * n * (layers + 1))
    circuit = vorn.Circuit(n, "ansatz")
    k = 0
    for layer in range(layers + 1):
        for q in range(n):
            circuit.ry(q, theta[k])
            circuit.rz(q, theta[k + 1])
            k += 2
        if layer < layers:
            for q in range(n - 1):
                circuit.cx(q, q + 1)
    return circuit


def minimise(n=6, layers=6, seed=1):
    """(energy found, exact ground energy, number of energy evaluations)."""
    from scipy.optimize import minimize

    terms = ising_hamiltonian(n)
    circuit = ansatz(n, layers)
    simulation = vorn.compile(circuit)
    start = np.random.default_rng(seed).uniform(-0.1, 0.1, len(circuit.parameters))
    result = minimize(
        lambda x: simulation.expval(terms, x),
        start,
        jac=lambda x: vorn.gradient(circuit, terms, x),
        method="BFGS",
        options={"gtol": 1e-8, "maxiter": 2000},
    )
    return float(result.fun), exact_ground_energy(terms, n), int(result.nfev)


def main():
    n = int(sys.argv[1]) if len(sys.argv) > 1 else 6
    layers = int(sys.argv[2]) if len(sys.argv) > 2 else 6
    found, exact, evaluations = minimise(n, layers)
    print(f"{n}-qubit transverse-field Ising chain, {layers} entangling layers")
    print(f"VQE energy:   {found:.10f}  ({evaluations} evaluations)")
    print(f"exact energy: {exact:.10f}")
    print(f"difference:   {found - exact:.2e}")


if __name__ == "__main__":
    main()
