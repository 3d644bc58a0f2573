"""States, probed runs, QASM text and the simulation functions of the module."""

import gc

import pytest

import vorn

METHOD_ERROR = "method must be 'auto', 'statevector', or 'stabilizer'"


def bell(measured=False):
    c = vorn.Circuit(2)
    c.h(0)
    c.cx(0, 1)
    if measured:
        c.measure_all()
    return c


def with_t():
    c = bell()
    c.t(1)
    return c


class MT19937:
    """The standard 32-bit Mersenne Twister with its single-integer seeding, as a slow reference."""

    def __init__(self, seed):
        self.state = [seed]
        for i in range(1, 624):
            self.state.append((1812433253 * (self.state[-1] ^ (self.state[-1] >> 30)) + i) & 0xFFFFFFFF)
        self.index = 624

    def __call__(self):
        if self.index == 624:
            s = self.state
            for i in range(624):
                y = (s[i] & 0x80000000) | (s[(i + 1) % 624] & 0x7FFFFFFF)
                s[i] = s[(i + 397) % 624] ^ (y >> 1) ^ (0x9908B0DF if y & 1 else 0)
            self.index = 0
        y = self.state[self.index]
        self.index += 1
        y ^= y >> 11
        y ^= (y << 7) & 0x9D2C5680
        y ^= (y << 15) & 0xEFC60000
        return y ^ (y >> 18)


def reference_measure(state, seed):
    engine = MT19937(seed)
    x1, x2 = engine(), engine()
    r = min((x2 * 2.0**32 + x1) * 2.0**-64, 0.9999999999999999)
    total = 0.0
    for i, a in enumerate(state):
        total += a.real * a.real + a.imag * a.imag
        if total > r:
            return i
    return len(state) - 1


def test_reference_engine_matches_the_standard():
    engine = MT19937(5489)
    assert [engine() for _ in range(10000)][-1] == 4123659995


# --- State ---------------------------------------------------------------------------------------


def test_state_sequence_protocol():
    state = vorn.run(bell())
    assert isinstance(state, vorn.State)
    assert len(state) == 4 and repr(state) == "<vorn.State size=4>"
    amplitudes = list(state)
    assert amplitudes == [state[i] for i in range(4)]
    assert all(isinstance(a, complex) for a in amplitudes)
    assert amplitudes[0] == amplitudes[3] == pytest.approx(2**-0.5) and amplitudes[1] == 0
    with pytest.raises(IndexError) as error:
        state[4]
    assert str(error.value) == ""
    for bad in (-1, 1.0, 2**64):
        with pytest.raises(TypeError):
            state[bad]


def test_str_is_print():
    state = vorn.run(with_t())
    assert str(state) == state.print() and state.print().startswith("|00⟩: ")
    assert str(with_t()) == with_t().print() != ""
    assert len(str(vorn.run(vorn.Circuit(0)))) > 0


# --- simulation functions ------------------------------------------------------------------------


def test_expval_overloads():
    state = vorn.run(bell())
    assert vorn.expval(state, "ZZ") == pytest.approx(1.0)
    assert vorn.expval(state=state, pauli="XI") == pytest.approx(0.0)
    assert vorn.expval(state, [(0.5, "ZZ"), (0.3, "XI")]) == pytest.approx(0.5)
    assert vorn.expval(state, hamiltonian=([1, "zz"], (-2, "XX"))) == pytest.approx(-1.0)
    # The circuit forms reach the chosen back end: exact on the tableau, rounded on the vector.
    assert vorn.expval(bell(), "ZZ") == 1.0
    assert vorn.expval(bell(), "ZZ", "stabilizer") == 1.0
    assert vorn.expval(circuit=bell(), pauli="ZZ", method="statevector") == 0.9999999999999998
    assert vorn.expval(bell(), [(0.5, "ZZ")], method="statevector") == 0.4999999999999999
    assert vorn.expval(bell(), hamiltonian=[(0.5, "ZZ")]) == 0.5
    assert vorn.expval(bell(), []) == 0.0


@pytest.mark.parametrize(
    "call, error, message",
    [
        (lambda: vorn.sample(bell(True), method="Auto"), ValueError, METHOD_ERROR),
        (lambda: vorn.sample(bell(True), 7, ""), ValueError, METHOD_ERROR),
        (lambda: vorn.expval(bell(), "ZZ", method=""), ValueError, METHOD_ERROR),
        (lambda: vorn.expval(bell(), [(1.0, "ZZ")], "state vector"), ValueError, METHOD_ERROR),
        # The method is checked before a 60-qubit state vector could be refused for its size.
        (lambda: vorn.sample(big_circuit(), method="sv"), ValueError, METHOD_ERROR),
        (lambda: vorn.expval(big_circuit(), "Z" * 60, "statevector"), ValueError, None),
        (lambda: vorn.expval(with_t(), "ZZ", "stabilizer"), ValueError, None),
        (lambda: vorn.expval(vorn.run(bell()), "Z"), ValueError, None),
        (lambda: vorn.expval(vorn.run(bell()), [(1.0, "ZQ")]), ValueError, None),
        (lambda: vorn.expval(vorn.run(bell()), "ZZ", "auto"), TypeError, None),
        (lambda: vorn.expval(bell(), {(1.0, "ZZ")}), TypeError, None),
        (lambda: vorn.expval(bell(), [(1.0, "ZZ", 2)]), TypeError, None),
        (lambda: vorn.expval(None, "ZZ"), RuntimeError, ""),
        (lambda: vorn.run(None), RuntimeError, ""),
        (lambda: vorn.run(vorn.run(bell())), TypeError, None),
        (lambda: vorn.measure(bell()), TypeError, None),
        (lambda: vorn.to_qasm(None), RuntimeError, ""),
        (lambda: vorn.run_with_probes(vorn.run(bell())), TypeError, None),
    ],
)
def test_function_errors(call, error, message):
    with pytest.raises(error) as raised:
        call()
    if message is not None:
        assert str(raised.value) == message


def big_circuit():
    c = vorn.Circuit(60)
    c.t(0)
    c.measure(0, 0)
    return c


def test_native_messages_survive_translation():
    with pytest.raises(ValueError, match="^stabilizer backend requires a Clifford circuit"):
        vorn.sample(with_t(), method="stabilizer")
    with pytest.raises(ValueError, match="^expval: Pauli string length must equal the number of qubits$"):
        vorn.expval(vorn.run(bell()), "Z")


@pytest.mark.parametrize(
    "circuit, method",
    [(vorn.Circuit(3), "stabilizer"), (bell(True), "stabilizer"), (with_t(), "statevector")],
)
def test_method_choice(circuit, method):
    assert vorn.chosen_method(circuit) == method
    assert vorn.is_clifford(circuit) is (method == "stabilizer")


@pytest.mark.parametrize("method", ["auto", "statevector", "stabilizer"])
def test_seeded_sample_is_reproducible(method):
    circuit = vorn.Circuit(6)
    for q in range(6):
        circuit.h(q)
    circuit.measure_all()
    circuit.measure(0, 8)
    shots = {tuple(vorn.sample(circuit, seed, method)) for seed in range(20)}
    assert len(shots) > 10  # the seed matters
    first = vorn.sample(circuit, seed=7, method=method)
    vorn.sample(circuit, method=method)  # an unseeded call in between changes nothing
    assert vorn.sample(circuit, 7, method) == first
    assert isinstance(first, list) and len(first) == 9 and set(first) <= {0, 1}
    assert first[8] == first[0] and first[6:8] == [0, 0]


def test_sample_register_in_clbit_order():
    c = vorn.Circuit(2)
    c.x(1)
    c.measure(1, 2)
    c.measure(0, 0)
    for method in ("auto", "statevector", "stabilizer"):
        assert vorn.sample(c, None, method) == [0, 0, 1]


def test_seeded_measure_uses_a_fresh_standard_engine():
    c = vorn.Circuit(4)
    for q, angle in enumerate([0.3, 1.1, 1.9, 2.6]):
        c.ry(q, angle)
    state = vorn.run(c)
    for seed in [0, 1, 7, 5489, 2**31, 2**32 - 1]:
        assert vorn.measure(state, seed=seed) == reference_measure(state, seed)
        assert vorn.measure(state, seed) == vorn.measure(state, seed)
    assert 0 <= vorn.measure(state) < 16
    assert vorn.measure(state, None) in range(16)


@pytest.mark.parametrize("seed", [-1, 2**32, 1.0, "7"])
def test_bad_seeds(seed):
    state = vorn.run(bell())
    with pytest.raises(TypeError):
        vorn.sample(bell(True), seed=seed)
    with pytest.raises(TypeError):
        vorn.measure(state, seed)


def test_thread_count():
    before = vorn.num_threads()
    try:
        vorn.set_num_threads(0)
        assert vorn.num_threads() >= 1
        vorn.set_num_threads(threads=3)
        assert vorn.num_threads() == 3
        for bad in (-1, 2**32, 2.0):
            with pytest.raises(TypeError):
                vorn.set_num_threads(bad)
        assert vorn.num_threads() == 3
    finally:
        vorn.set_num_threads(before)


# --- probed runs ---------------------------------------------------------------------------------


def test_run_without_probes():
    result = vorn.run_with_probes(with_t())
    assert isinstance(result, vorn.ProbeRun)
    assert result.probes == []
    assert list(result.final) == list(vorn.run(with_t()))


def test_probe_labels_and_captures():
    c = vorn.Circuit(1)
    c.probe()
    c.h(0)
    c.probe("a")
    c.h(0)
    c.probe(label="b")
    result = vorn.run_with_probes(c)
    probes = result.probes
    assert [label for label, _ in probes] == ["ψ0", "a", "b"]
    assert all(type(entry) is tuple and isinstance(entry[1], vorn.State) for entry in probes)
    assert list(probes[0][1]) == [1, 0]
    assert list(probes[1][1]) == [pytest.approx(2**-0.5)] * 2
    assert list(probes[2][1]) == list(result.final)
    # Each read builds a new list; changing it leaves the run alone.
    probes.clear()
    assert result.probes is not result.probes and len(result.probes) == 3


def test_states_keep_their_run_alive():
    c = vorn.Circuit(12)
    for q in range(12):
        c.ry(q, 0.1 * (q + 1))
    c.probe("mid")
    c.cx(0, 11)
    expected = list(vorn.run(c))
    result = vorn.run_with_probes(c)
    final, (label, mid) = result.final, result.probes[0]
    mid_expected = list(mid)
    del result
    gc.collect()
    others = [vorn.run(c) for _ in range(4)]  # reuse any memory a freed run would have left
    assert label == "mid"
    assert list(final) == expected and list(mid) == mid_expected
    assert len(others[0]) == len(final) == 4096


# --- QASM ----------------------------------------------------------------------------------------


def test_qasm_round_trip():
    c = vorn.Circuit(2, "ignored")
    c.h(0)
    c.cp(0, 1, 0.75)
    c.measure(1, 0)
    text = vorn.to_qasm(circuit=c)
    assert isinstance(text, str) and text.startswith("OPENQASM 2.0;\n")
    back = vorn.from_qasm(source=text)
    assert isinstance(back, vorn.Circuit)
    assert (back.n_qubits, back.n_clbits) == (2, 1)
    assert vorn.to_qasm(back) == text
    assert vorn.from_qasm(text.encode()).n_qubits == 2


def test_rejected_qasm():
    with pytest.raises(RuntimeError, match="^qasm: "):
        vorn.from_qasm("OPENQASM 2.0;\nqreg q[1];\nfoo q[0];\n")


@pytest.mark.parametrize(
    "source, message",
    [
        ("\udcff", "qasm: the text is not UTF-8: a lone surrogate at line 1, character 1"),
        ("OPENQASM 2.0;\nqreg q[1];\nh q[0]; // ψ \ud800\n", "a lone surrogate at line 3, character 14"),
        (
            b"OPENQASM 2.0;\nqreg q\xff[1];\n",
            "qasm: the text is not UTF-8: an invalid byte at line 2, byte 7",
        ),
        (bytearray(b"OPENQASM 2.0;\n// \xcf\n"), "an invalid byte at line 2, byte 4"),  # cut short
        (b"// \xed\xa0\x80\n", "an invalid byte at line 1, byte 4"),  # a surrogate, encoded
        (b"// \xc0\xaf\n", "an invalid byte at line 1, byte 4"),  # an overlong '/'
        (b"// \xf4\x90\x80\x80\n", "an invalid byte at line 1, byte 4"),  # past U+10FFFF
        (b"OPENQASM 2.0;\ngate g\xff a { h a; }\n", "an invalid byte at line 2, byte 7"),
    ],
)
def test_qasm_text_that_is_not_utf8_is_a_reader_error(source, message):
    # Not a TypeError from argument conversion, nor a UnicodeDecodeError from a message quoting it.
    for dialect in ("vorn", "standard"):
        with pytest.raises(RuntimeError) as raised:
            vorn.from_qasm(source, dialect)
        assert message in str(raised.value) and str(raised.value).startswith("qasm: ")


def test_qasm_text_in_every_utf8_width_is_read():
    text = "OPENQASM 2.0;\nqreg q[1];\n// a ψ € 𝄞\nh q[0];\n"
    assert len(vorn.from_qasm(text)) == len(vorn.from_qasm(text.encode())) == 1


# --- measurement of states without a distribution --------------------------------------------------


def test_a_state_without_probability_draws_its_last_index():
    # The Born draw returns the first index whose running sum exceeds r and, when none does, the last
    # index: a zero state, or one whose sums are NaN, has no outcome of any probability, and that rule
    # gives the last index, whatever the engine draws.
    zero = vorn.State.from_numpy([0, 0, 0, 0])
    c = vorn.Circuit(2)
    c.rx(0, float("nan"))
    nan = vorn.run(c)
    assert all(a != a for a in list(nan)[:2])
    for seed in range(5):
        assert vorn.measure(zero, seed=seed) == 3
        assert vorn.measure(nan, seed=seed) == 3
