"""read_qasm_file: the dialect picked from the file, and errors that name the file and the line."""

import pytest
import vorn

HEADER = 'OPENQASM 2.0;\ninclude "qelib1.inc";\n'


@pytest.fixture
def write(tmp_path):
    def write(text, name="circuit.qasm"):
        path = tmp_path / name
        path.write_text(text)
        return path

    return write


def bell_records(circuit):
    return [(r.kind, r.qubits) for r in circuit if r.kind != "measure"]


@pytest.mark.parametrize(
    "text, dialect",
    [
        # What the library's own reader does not take, in a file that declares the standard library.
        (
            HEADER + "qreg q[2];\ncreg c[2];\nu3(pi/2,0,pi) q[0];\ncx q[0],q[1];\nmeasure q -> c;\n",
            "standard",
        ),
        (HEADER + "opaque g a;\nqreg q[1];\nh q[0];\n", "standard"),
        # What the library's own reader takes stays in its dialect, as from_qasm reads it.
        (HEADER + "qreg q[2];\nh q[0];\nsx q[1];\n", "vorn"),
        ("qreg q[2];\nh q[0];\ncx q[0],q[1];\n", "vorn"),
    ],
)
def test_the_dialect_comes_from_the_file(write, text, dialect):
    circuit = vorn.read_qasm_file(write(text))
    assert circuit == vorn.from_qasm(text, dialect=dialect)
    assert circuit.measurements_collapse == (dialect == "standard")


def test_the_library_s_own_text_reads_back(write):
    c = vorn.Circuit(2)
    c.h(0)
    c.cu4(0, 1, 0.1, 0.2, 0.3, 0.4)
    c.measure(1, 0)
    c.reset(0)
    assert vorn.read_qasm_file(str(write(vorn.to_qasm(c)))) == c


def test_a_chosen_dialect_is_used(write):
    path = write(HEADER + "qreg q[1];\nh q[0];\n")
    assert vorn.read_qasm_file(path, dialect="standard").measurements_collapse
    assert not vorn.read_qasm_file(path, dialect="vorn").measurements_collapse
    with pytest.raises(ValueError, match="unknown dialect 'qiskit'"):
        vorn.read_qasm_file(path, dialect="qiskit")


HINT = (
    " (the library's own dialect reads a subset of OpenQASM 2.0; a file written by another tool reads as "
    "the language defines it with read_qasm_file(path, dialect='standard'))"
)


@pytest.mark.parametrize(
    "text, dialect, message",
    [
        (
            "qreg q[2];\n// a comment; with a semicolon\nh q[0];\n\n  sx q[1];\n",
            None,
            "qasm: bell.qasm, line 5: unsupported gate: sx" + HINT,
        ),
        ("qreg q[1];\nh q[0]; rx(pi/) q[0];\n", None, "qasm: bell.qasm, line 2: bad angle: pi/"),
        (HEADER + "qreg q[1];\nh q[0];\nfoo q[0];\n", None, "qasm: bell.qasm, line 5: unknown gate: foo"),
        (HEADER + "qreg q[1];\n\nh q[0];\nrx q[0];\n", "standard", None),
    ],
)
def test_errors_name_the_file_and_the_line(write, text, dialect, message):
    path = write(text, "bell.qasm")
    with pytest.raises(RuntimeError) as raised:
        vorn.read_qasm_file(path, dialect=dialect)
    if message is None:  # the standard reader's own text, with the file put in front of its line
        with pytest.raises(RuntimeError) as direct:
            vorn.from_qasm(text, dialect="standard")
        message = str(direct.value).replace("qasm: line", "qasm: bell.qasm, line", 1)
    assert str(raised.value) == message


def test_from_qasm_keeps_its_message(write):
    with pytest.raises(RuntimeError) as raised:
        vorn.from_qasm("qreg q[1];\nsx q[0];\n")
    assert str(raised.value) == "qasm: unsupported gate: sx"
