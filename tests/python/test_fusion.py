"""run(circuit, fusion=...): wide fusion agrees with the exact rule and with an independent dense
reference, and the keyword is checked."""

import pytest

import vorn


@pytest.mark.parametrize("seed, n, max_ops", [(1, 1, 20), (2, 3, 40), (3, 5, 80), (4, 7, 120), (5, 9, 160)])
def test_wide_agrees_with_exact_and_reference(circuits, seed, n, max_ops):
    rng = circuits.rng(seed)
    ops = circuits.random_program(rng, n, circuits.UNITARY_KINDS, max_ops=max_ops)
    circuit = circuits.build(ops, n)
    wide = circuits.amplitudes(vorn.run(circuit, fusion="wide"))
    exact = circuits.amplitudes(vorn.run(circuit))
    reference, _ = circuits.reference_run(ops, n)
    assert abs(wide - exact).max() < 1e-12
    assert abs(wide - reference).max() < 1e-12


def test_exact_spelled_out_keeps_every_bit(circuits):
    rng = circuits.rng(6)
    ops = circuits.random_program(rng, 4, circuits.UNITARY_KINDS, max_ops=60)
    circuit = circuits.build(ops, 4)
    assert list(circuits.amplitudes(vorn.run(circuit, fusion="exact"))) == list(
        circuits.amplitudes(vorn.run(circuit))
    )


@pytest.mark.parametrize("fusion", ["Wide", "", "fast"])
def test_unknown_fusion_is_refused(fusion):
    circuit = vorn.Circuit(1)
    circuit.h(0)
    with pytest.raises(ValueError, match=r"^fusion must be 'exact' or 'wide'$"):
        vorn.run(circuit, fusion=fusion)
