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


def test_simulate_and_counts_take_the_keyword(circuits):
    rng = circuits.rng(7)
    ops = circuits.random_program(rng, 6, circuits.UNITARY_KINDS, max_ops=80, fences=False)
    circuit = circuits.build(ops, 6)
    wide = circuits.amplitudes(vorn.simulate(circuit, "statevector", fusion="wide").state)
    assert abs(wide - circuits.amplitudes(vorn.run(circuit))).max() < 1e-12

    # A certain outcome, reached through gates that fuse: every shot is the same under either fusion.
    certain = vorn.Circuit(3)
    for q in range(3):
        certain.h(q)
        certain.rz(q, 0.3)
        certain.h(q)
        certain.h(q)
        certain.rz(q, -0.3)
        certain.h(q)
    certain.x(0)
    certain.cx(0, 2)
    certain.measure_all()
    for fusion in ["exact", "wide"]:
        assert vorn.counts(certain, shots=50, seed=3, fusion=fusion) == {"101": 50}


@pytest.mark.parametrize(
    "call", [lambda c: vorn.simulate(c, fusion="Wide"), lambda c: vorn.counts(c, fusion="x")]
)
def test_simulate_and_counts_refuse_unknown_fusion(call):
    circuit = vorn.Circuit(1)
    circuit.h(0)
    with pytest.raises(ValueError, match=r"^fusion must be 'exact' or 'wide'$"):
        call(circuit)
