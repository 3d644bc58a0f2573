"""States and NumPy: the zero-copy view, states made from arrays, probabilities, running from a
given state."""

import gc
import textwrap
from concurrent.futures import ThreadPoolExecutor

import numpy as np
import pytest

import vorn
from interrupt_helpers import assert_ctrl_c_interrupts


def ghz(n, name=""):
    c = vorn.Circuit(n, name)
    c.h(0)
    for q in range(1, n):
        c.cx(q - 1, q)
    c.t(n - 1)
    return c


def bits(array):
    """The exact bytes of an array, so -0.0 against 0.0 and the last bit both count."""
    return np.ascontiguousarray(array).tobytes()


def test_view_is_the_states_own_memory():
    state = vorn.run(ghz(3))
    view = np.asarray(state)
    assert view.dtype == np.complex128 and view.shape == (8,)
    assert view.tolist() == list(state)
    # No copy: a second view starts at the same address.
    assert np.asarray(state).ctypes.data == view.ctypes.data
    assert np.shares_memory(view, np.asarray(memoryview(state)))


def test_view_is_read_only():
    view = np.asarray(vorn.run(ghz(2)))
    assert not view.flags.writeable
    with pytest.raises(ValueError):
        view[0] = 1
    with pytest.raises(ValueError):
        view.setflags(write=True)
    assert memoryview(vorn.run(ghz(2))).readonly


def test_view_keeps_the_state_alive():
    view = np.asarray(vorn.run(ghz(4)))
    expected = [complex(a) for a in view]
    gc.collect()
    _ = [vorn.run(ghz(4)) for _ in range(20)]  # reuse whatever memory a freed state left behind
    assert view.tolist() == expected


def test_view_of_a_probe_capture_keeps_the_run_alive():
    c = ghz(3)
    c.probe("end")
    c.x(0)
    run = vorn.run_with_probes(c)
    captured = np.asarray(run.probes[0][1])
    final = np.asarray(run.final)
    expected = bits(captured), bits(final)
    del run
    gc.collect()
    assert (bits(captured), bits(final)) == expected
    assert bits(captured) == bits(np.asarray(vorn.run(ghz(3))))


@pytest.mark.parametrize(
    "make",
    [
        lambda: np.array([0.6, 0.8j], dtype=np.complex128),
        lambda: np.array([0.6, 0.8], dtype=np.float64),
        lambda: np.array([1, 0, 0, 0], dtype=np.int64),
        lambda: np.arange(16, dtype=np.complex64)[::4],  # strided, and another precision
        lambda: [0.5, 0.5j, -0.5, complex(0, -0.5)],
        lambda: (1.0,),
    ],
    ids=["complex128", "float64", "int64", "complex64-strided", "list", "one-amplitude tuple"],
)
def test_from_numpy_copies_the_amplitudes(make):
    values = make()
    expected = np.array(values, dtype=np.complex128)
    state = vorn.State.from_numpy(values)
    assert bits(np.asarray(state)) == bits(expected)
    assert state.n_qubits == len(expected).bit_length() - 1
    if isinstance(values, np.ndarray):
        values[0] = 7  # the state holds a copy
        assert bits(np.asarray(state)) == bits(expected)


def test_from_numpy_round_trips_a_state_bit_for_bit():
    state = vorn.run(ghz(5))
    copy = vorn.State.from_numpy(np.asarray(state))
    assert bits(np.asarray(copy)) == bits(np.asarray(state))
    assert copy.print() == state.print()


@pytest.mark.parametrize(
    "values, error, message",
    [
        (
            [],
            ValueError,
            "State.from_numpy: the number of amplitudes must be a power of two (1, 2, 4, ...), got 0",
        ),
        ([1, 0, 0], ValueError, "the number of amplitudes must be a power of two (1, 2, 4, ...), got 3"),
        (np.zeros(6), ValueError, "got 6"),
        (np.zeros((2, 2)), ValueError, "State.from_numpy: expected a 1-D array, got 2 dimensions"),
        (np.complex128(1), ValueError, "expected a 1-D array, got 0 dimensions"),
        (
            ["a", "b"],
            TypeError,
            "State.from_numpy: expected a 1-D array or sequence of complex numbers, got list",
        ),
        (None, TypeError, "got NoneType"),
    ],
)
def test_from_numpy_refusals(values, error, message):
    with pytest.raises(error) as raised:
        vorn.State.from_numpy(values)
    assert message in str(raised.value)


@pytest.mark.parametrize(
    "values, message",
    [
        ([1, None], "State.from_numpy: amplitude 1 is None"),
        ((None, 1), "State.from_numpy: amplitude 0 is None"),
        (np.array([1, 0, 0, None], dtype=object), "State.from_numpy: amplitude 3 is None"),
        ([float("nan"), 0], "State.from_numpy: amplitude 0 is not finite: (nan+0j)"),
        ([0, complex(0, float("inf"))], "State.from_numpy: amplitude 1 is not finite: infj"),
        (np.array([1, 0, -np.inf, 0]), "State.from_numpy: amplitude 2 is not finite: (-inf+0j)"),
        (
            np.array([1, complex(np.nan, 1)], dtype=np.complex64),
            "State.from_numpy: amplitude 1 is not finite: (nan+1j)",
        ),
    ],
)
def test_from_numpy_refuses_none_and_non_finite_amplitudes(values, message):
    with pytest.raises(ValueError) as raised:
        vorn.State.from_numpy(values)
    assert str(raised.value) == message


def test_no_constructor_beside_the_factory():
    with pytest.raises(TypeError, match="No constructor defined"):
        vorn.State([1, 0])


@pytest.mark.parametrize("n", [0, 1, 3, 10])
def test_n_qubits(n):
    assert vorn.run(vorn.Circuit(n)).n_qubits == n
    with pytest.raises(AttributeError):
        vorn.run(vorn.Circuit(n)).n_qubits = 1


def test_probabilities():
    state = vorn.run(ghz(6))
    amps = np.asarray(state)
    probs = state.probabilities()
    assert probs.dtype == np.float64 and probs.shape == (64,) and probs.flags.writeable
    # The same products and sum per entry as the Born-rule draw, so equal to the last bit.
    assert bits(probs) == bits(amps.real * amps.real + amps.imag * amps.imag)
    probs[0] = 5  # a fresh array, not a view
    assert state.probabilities()[0] != 5


def test_probabilities_pick_what_measure_draws():
    state = vorn.run(ghz(4))
    cumulative = np.cumsum(state.probabilities())
    for seed in range(20):
        index = vorn.measure(state, seed)
        assert cumulative[index] > 0 and (index == 0 or cumulative[index - 1] < cumulative[index])


# --- running from a given state --------------------------------------------------------------


def two_parts(n):
    first, second = vorn.Circuit(n), vorn.Circuit(n)
    for q in range(n):
        first.ry(q, 0.3 + q)
        second.rz(q, 1.1 * q)
    for q in range(n - 1):
        first.cx(q, q + 1)
        second.crx(q + 1, q, 0.7)
    second.u(0, 0.1, 0.2, 0.3)
    return first, second


@pytest.mark.parametrize("n", [1, 3, 5])
def test_evolve_chains_circuits_exactly(n):
    first, second = two_parts(n)
    # Blocks are run on their own, so a circuit of the two parts as blocks does the same arithmetic.
    whole = vorn.Circuit(n)
    whole.append(first, list(range(n)))
    whole.append(second, list(range(n)))
    start = vorn.run(first)
    before = bits(np.asarray(start))
    chained = start.evolve(second)
    assert bits(np.asarray(chained)) == bits(np.asarray(vorn.run(whole)))
    assert bits(np.asarray(start)) == before  # the starting state is left as it was


def test_evolve_from_the_zero_state_equals_run():
    c = ghz(5)
    zero = np.zeros(32, dtype=complex)
    zero[0] = 1
    assert bits(np.asarray(vorn.State.from_numpy(zero).evolve(c))) == bits(np.asarray(vorn.run(c)))


def test_evolve_from_a_chosen_state(circuits):
    rng = np.random.default_rng(3)
    psi = rng.normal(size=8) + 1j * rng.normal(size=8)
    psi /= np.linalg.norm(psi)
    ops = circuits.random_program(circuits.rng(11), 3, circuits.UNITARY_KINDS, max_ops=25)
    result = vorn.State.from_numpy(psi).evolve(circuits.build(ops, 3))
    expected, _ = circuits.reference_run(ops, 3, psi.copy(), [0, 1, 2], [])
    np.testing.assert_allclose(np.asarray(result), expected, atol=1e-12)


@pytest.mark.parametrize(
    "n_qubits, n_amplitudes, message",
    [
        (2, 8, "run: a 2-qubit circuit needs an initial state of 4 amplitudes, got 8"),
        (3, 4, "run: a 3-qubit circuit needs an initial state of 8 amplitudes, got 4"),
        (70, 1, "run: a 70-qubit circuit needs an initial state of 2^70 amplitudes, got 1"),
    ],
)
def test_evolve_refuses_a_state_of_another_size(n_qubits, n_amplitudes, message):
    state = vorn.State.from_numpy(np.ones(n_amplitudes))
    with pytest.raises(ValueError) as error:
        state.evolve(vorn.Circuit(n_qubits))
    assert str(error.value) == message


def test_evolve_from_threads():
    first, second = two_parts(12)
    starts = [vorn.run(first).evolve(ghz(12)) for _ in range(6)]
    expected = bits(np.asarray(starts[0].evolve(second)))
    with ThreadPoolExecutor(max_workers=3) as pool:
        results = list(pool.map(lambda s: bits(np.asarray(s.evolve(second))), starts))
    assert results == [expected] * 6


_INTERRUPTED_EVOLVE = textwrap.dedent(
    """
    import numpy as np, vorn

    n = 22
    long = vorn.Circuit(n)
    for layer in range(3000):  # minutes of work unless the signal is noticed
        for q in range(n):
            long.h(q)
            long.t(q)
        for q in range(n - 1):
            long.cx(q, q + 1)
    start = vorn.run(vorn.Circuit(n))
    before = np.asarray(start).tobytes()
    print("ready", flush=True)
    try:
        start.evolve(long)
    except KeyboardInterrupt:
        print("interrupted", flush=True)
    assert np.asarray(start).tobytes() == before
    print("intact", flush=True)
    """
)


def test_ctrl_c_interrupts_evolve():
    assert_ctrl_c_interrupts(_INTERRUPTED_EVOLVE)
