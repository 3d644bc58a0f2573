"""Circuit construction from Python: keyword names, argument conversion and the translated errors."""

import pytest

import vorn

# Every builder with its keyword arguments in declaration order, on a 3-qubit circuit.
BUILDERS = [
    ("h", dict(qubit=1)),
    ("x", dict(qubit=1)),
    ("y", dict(qubit=1)),
    ("z", dict(qubit=1)),
    ("s", dict(qubit=1)),
    ("sdg", dict(qubit=1)),
    ("t", dict(qubit=1)),
    ("tdg", dict(qubit=1)),
    ("ch", dict(control=2, target=0)),
    ("cx", dict(control=2, target=0)),
    ("cy", dict(control=2, target=0)),
    ("rx", dict(qubit=1, theta=0.3)),
    ("ry", dict(qubit=1, theta=0.3)),
    ("rz", dict(qubit=1, theta=0.3)),
    ("u", dict(qubit=1, theta=0.3, phi=0.7, lam=1.1)),
    ("cz", dict(a=2, b=0)),
    ("crx", dict(control=2, target=0, theta=0.3)),
    ("cry", dict(control=2, target=0, theta=0.3)),
    ("crz", dict(control=2, target=0, theta=0.3)),
    ("cu", dict(control=2, target=0, theta=0.3, phi=0.7, lam=1.1)),
    ("swap", dict(a=2, b=0)),
    ("ccx", dict(control1=2, control2=1, target=0)),
    ("cswap", dict(control=2, a=1, b=0)),
    ("cp", dict(a=2, b=0, lam=0.9)),
]


def prepared():
    """A 3-qubit circuit whose state has no symmetry between qubits, so a swapped argument shows."""
    c = vorn.Circuit(3)
    for q, angle in enumerate([0.4, 1.3, 2.2]):
        c.ry(q, angle)
        c.rz(q, angle / 3)
    return c


@pytest.mark.parametrize("name, kwargs", BUILDERS, ids=[b[0] for b in BUILDERS])
def test_builder_keywords_match_positional_order(name, kwargs):
    by_keyword, by_position = prepared(), prepared()
    # Keywords given in reverse order must still land on their own parameters.
    assert getattr(by_keyword, name)(**dict(reversed(kwargs.items()))) is None
    getattr(by_position, name)(*kwargs.values())
    assert list(vorn.run(by_keyword)) == list(vorn.run(by_position))
    assert list(vorn.run(by_keyword)) != list(vorn.run(prepared()))


@pytest.mark.parametrize(
    "build, index",
    [
        (lambda c: (c.x(1), c.cx(control=1, target=0)), 3),
        (lambda c: (c.x(0), c.cx(control=1, target=0)), 1),
        (lambda c: (c.x(2), c.x(1), c.ccx(control1=2, control2=1, target=0)), 7),
        (lambda c: (c.x(2), c.x(1), c.cswap(control=2, a=1, b=0)), 5),
        (lambda c: (c.x(1), c.cswap(control=2, a=1, b=0)), 2),
    ],
)
def test_control_roles(build, index):
    c = vorn.Circuit(3)
    build(c)
    assert abs(vorn.run(c)[index]) == pytest.approx(1.0)


def test_fresh_circuit_properties():
    c = vorn.Circuit(3)
    assert (c.n_qubits, c.n_clbits, c.name) == (3, 0, "")
    named = vorn.Circuit(n_qubits=3, name="bell")
    assert (named.name, repr(named)) == ("bell", "<vorn.Circuit n_qubits=3>")
    assert vorn.Circuit(2, "ψ").name == "ψ"


@pytest.mark.parametrize("text", [b"\xcf\x88x", bytearray(b"\xcf\x88x")])
def test_bytes_labels_pass_unchanged(text):
    assert vorn.Circuit(1, text).name == "ψx"
    c = vorn.Circuit(1)
    c.probe(text)
    c.probe(label=text)
    assert [label for label, _ in vorn.run_with_probes(c).probes] == ["ψx", "ψx"]


def test_text_that_is_not_utf8_fails_on_the_way_out():
    # Bytes go in unchanged; text coming back is decoded strictly.
    c = vorn.Circuit(1, b"\xff")
    assert repr(c) == "<vorn.Circuit n_qubits=1>"
    with pytest.raises(UnicodeDecodeError):
        c.name


def test_measure_grows_classical_register():
    c = vorn.Circuit(2)
    c.measure(qubit=0, clbit=4)
    assert c.n_clbits == 5
    with pytest.raises(IndexError):
        c.measure(3, 9)
    assert c.n_clbits == 5
    c.measure_all()
    assert c.n_clbits == 5


class Index:
    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value


def test_objects_with_index_are_qubits():
    c = vorn.Circuit(2)
    c.x(Index(1))
    c.barrier([Index(0), Index(1)])
    assert abs(vorn.run(c)[2]) == 1.0


def lines(circuit):
    return vorn.to_qasm(circuit).splitlines()


@pytest.mark.parametrize(
    "call, line",
    [
        (lambda c: c.barrier(), "barrier q[0],q[1],q[2];"),
        (lambda c: c.barrier("label"), "barrier q[0],q[1],q[2];"),
        (lambda c: c.barrier(label=b"label"), "barrier q[0],q[1],q[2];"),
        (lambda c: c.barrier([2, 0]), "barrier q[2],q[0];"),
        (lambda c: c.barrier((1,), "label"), "barrier q[1];"),
        (lambda c: c.barrier(qubits=[], label="x"), "barrier ;"),
    ],
)
def test_barrier_overloads(call, line):
    c = vorn.Circuit(3)
    call(c)
    assert lines(c)[-1] == line


def test_append_and_decompose():
    sub = vorn.Circuit(2, "pair")
    sub.h(0)
    sub.cx(0, 1)
    c = vorn.Circuit(3)
    c.append(sub=sub, qubits=(2, 0), name="blk")
    sub.x(1)  # the block holds its own copy
    flat = c.decompose()
    assert isinstance(flat, vorn.Circuit) and flat is not c
    assert lines(flat)[-2:] == ["h q[2];", "cx q[2],q[0];"]
    assert list(vorn.run(flat)) == list(vorn.run(c))
    assert abs(vorn.run(c)[5]) == pytest.approx(2**-0.5)


TWO = vorn.Circuit(2)
SUB3 = vorn.Circuit(3)

# (call on a 2-qubit circuit, exception type, exact message or None when only the type is fixed)
ERRORS = [
    (lambda c: c.x(2), IndexError, "vorn: qubit index 2 is out of range for a 2-qubit circuit"),
    (lambda c: c.cx(5, 5), IndexError, "vorn: qubit index 5 is out of range for a 2-qubit circuit"),
    (lambda c: c.cx(0, 0), ValueError, "vorn: a gate cannot act on qubit 0 more than once"),
    (lambda c: c.barrier([1, 1]), ValueError, "vorn: a gate cannot act on qubit 1 more than once"),
    (lambda c: c.barrier([0, 7]), IndexError, "vorn: qubit index 7 is out of range for a 2-qubit circuit"),
    (lambda c: c.append(SUB3, [0, 1]), ValueError, "vorn: append expects 3 qubits, got 2"),
    (lambda c: c.append(None, [0, 1]), RuntimeError, ""),
    (lambda c: c.append(c.decompose, [0, 1]), TypeError, None),
    (lambda c: c.x(-1), TypeError, None),
    (lambda c: c.x(1.0), TypeError, None),
    (lambda c: c.x(2**64), TypeError, None),
    (lambda c: c.x("1"), TypeError, None),
    (lambda c: c.rx(0, "0.5"), TypeError, None),
    (lambda c: c.cx(control=0, targte=1), TypeError, None),
    (lambda c: c.barrier({0, 1}), TypeError, None),
    (lambda c: c.barrier("01", "label"), TypeError, None),
    (lambda c: c.barrier(b"\x00\x01", "label"), TypeError, None),
    (lambda c: c.append(TWO, "01"), TypeError, None),
    (lambda c: c.probe(7), TypeError, None),
]


@pytest.mark.parametrize("call, error, message", ERRORS)
def test_errors_leave_circuit_unchanged(call, error, message):
    c = vorn.Circuit(2)
    c.h(0)
    before = vorn.to_qasm(c)
    with pytest.raises(error) as raised:
        call(c)
    if message is not None:
        assert str(raised.value) == message
    if error is TypeError:
        assert "incompatible function arguments" in str(raised.value)
    assert vorn.to_qasm(c) == before


def test_huge_qubit_index_reaches_native_check():
    with pytest.raises(IndexError, match=f"^vorn: qubit index {2**64 - 1} is out of range"):
        vorn.Circuit(1).x(2**64 - 1)


def test_repr_and_str():
    c = vorn.Circuit(n_qubits=2, name="anything")
    c.h(0)
    c.probe("ψ")
    assert repr(c) == "<vorn.Circuit n_qubits=2>"
    assert str(c) == c.print() and "ψ" in str(c)


# The register a shot fills is as wide as the circuit's: a builder widens it no further than
# 2^24 bits, so that one call naming a far bit cannot make every later shot cost gigabytes.
WIDEST = 2**24


def far_readout(c, bit):
    c.readout_error(vorn.ReadoutError(0.1, 0.1), 0, bit)


def far_condition(c, bit):
    flip = vorn.Circuit(1)
    flip.x(0)
    c.conditioned([bit], 1, flip, [0])


@pytest.mark.parametrize("widen", [lambda c, bit: c.measure(0, bit), far_readout, far_condition])
def test_builders_widen_the_register_only_so_far(widen):
    c = vorn.Circuit(1)
    widen(c, WIDEST - 1)
    assert c.n_clbits == WIDEST
    fresh = vorn.Circuit(1)
    for bit in (WIDEST, 10**9):
        with pytest.raises(ValueError) as raised:
            widen(fresh, bit)
        assert str(raised.value) == (
            f"vorn: classical bit index {bit} would widen the classical register past 16777216 bits"
        )
        assert fresh.n_clbits == 0 and len(fresh) == 0


def test_registers_declared_by_text_are_not_bounded():
    # A declaration allocates nothing: the library's own text keeps measuring into any declared bit.
    c = vorn.from_qasm("qreg q[1];\ncreg c[1000000001];\nmeasure q[0] -> c[1000000000];")
    assert c.n_clbits == 10**9 + 1
    c.measure(0, 10**9)  # a bit the register holds already
    with pytest.raises(ValueError, match="would widen the classical register past 16777216 bits"):
        c.measure(0, 10**9 + 1)
    assert c.n_clbits == 10**9 + 1
