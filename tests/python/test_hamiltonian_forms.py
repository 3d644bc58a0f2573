"""Hamiltonians in the forms people hold them in: (coefficient, Pauli) and (Pauli, coefficient)
terms, a dict, a Qiskit SparsePauliOp, complex coefficients with no imaginary part to speak of."""

import numpy as np
import pytest
import vorn


def prepared():
    c = vorn.Circuit(2)
    c.h(0)
    c.cx(0, 1)
    c.ry(0, 0.3)
    return c


# The same Hamiltonian, 0.5 ZZ - 0.25 XI + 2 YY, in every form a call takes.
EXPECTED = [(0.5, "ZZ"), (-0.25, "XI"), (2.0, "YY")]
FORMS = {
    "coefficient first": EXPECTED,
    "Pauli first": [("ZZ", 0.5), ("XI", -0.25), ("YY", 2.0)],
    "mixed orders": [("ZZ", 0.5), (-0.25, "XI"), ["YY", 2]],
    "dict": {"ZZ": 0.5, "XI": -0.25, "YY": 2.0},
    "complex": [("ZZ", 0.5 + 0j), ("XI", complex(-0.25, 1e-13)), ("YY", np.complex128(2))],
    "NumPy reals": [(np.float32(0.5), "ZZ"), (np.float64(-0.25), "XI"), (np.int64(2), "YY")],
}
CALLS = {
    "state": lambda h: vorn.expval(vorn.run(prepared()), h),
    "circuit": lambda h: vorn.expval(prepared(), h, method="statevector"),
    "simulation": lambda h: vorn.simulate(prepared(), method="statevector").expval(h),
}


@pytest.mark.parametrize("call", CALLS.values(), ids=CALLS.keys())
@pytest.mark.parametrize("form", FORMS.values(), ids=FORMS.keys())
def test_every_form_gives_the_same_value(call, form):
    assert call(form) == call(EXPECTED)


def test_a_sparse_pauli_op():
    quantum_info = pytest.importorskip("qiskit.quantum_info")
    op = quantum_info.SparsePauliOp.from_list([("ZZ", 0.5), ("XI", -0.25), ("YY", 2.0)])
    for call in CALLS.values():
        assert call(op) == call(EXPECTED)
    with pytest.raises(ValueError, match="has the complex coefficient"):
        vorn.expval(prepared(), quantum_info.SparsePauliOp(["ZZ"], [1j]))


@pytest.mark.parametrize("call", CALLS.values(), ids=CALLS.keys())
def test_a_non_hermitian_term_is_refused(call):
    with pytest.raises(ValueError) as raised:
        call([("ZZ", 0.5), ("XI", 0.25 + 1e-9j)])
    assert str(raised.value) == (
        "vorn: the Hamiltonian term 'XI' has the complex coefficient (0.25+1e-09j); an expectation value of "
        "an operator that is not Hermitian is not a real number (imaginary parts up to 1e-12 are dropped)"
    )


@pytest.mark.parametrize(
    "hamiltonian",
    [{(1.0, "ZZ")}, [(1.0, "ZZ", 2)], [("ZZ", "XX")], [(1.0, 2.0)], [("ZZ",)], {1.0: "ZZ"}],
)
def test_shapes_that_are_no_hamiltonian_still_fail_conversion(hamiltonian):
    with pytest.raises(TypeError, match="incompatible function arguments"):
        vorn.expval(vorn.run(prepared()), hamiltonian)
