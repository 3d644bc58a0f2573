"""A state that cannot fit in memory raises MemoryError with the sizes, before anything is built."""

import pytest

import vorn


def _wide(n):
    c = vorn.Circuit(n)
    c.h(0)
    c.t(0)
    c.probe("p")
    c.measure(0, 0)
    return c


@pytest.mark.parametrize(
    "call",
    [
        lambda c: vorn.run(c),
        lambda c: vorn.run_with_probes(c),
        lambda c: vorn.sample(c, seed=1),
        lambda c: vorn.expval(c, "Z" * c.n_qubits),
        lambda c: vorn.simulate(c),
        lambda c: vorn.counts(c, 10),
    ],
    ids=["run", "run_with_probes", "sample", "expval", "simulate", "counts"],
)
def test_a_state_that_cannot_fit_raises_memory_error_naming_the_sizes(call):
    with pytest.raises(MemoryError) as raised:
        call(_wide(40))
    message = str(raised.value)
    assert message.startswith("vorn: a state of 40 qubits needs 17592186044416 bytes, but only ")
    assert message.endswith(" bytes of memory are available")


def test_sizes_past_a_vector_keep_the_length_error():
    with pytest.raises(ValueError, match=r"^cannot create std::vector larger than max_size\(\)$"):
        vorn.run(vorn.Circuit(59))
