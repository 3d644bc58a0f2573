"""What a short text may ask of the OpenQASM readers: whole registers stand for all their qubits,
and those count toward the bound on what one text expands to before anything is listed. Each text
runs in a child bounded in time and memory, since an unbounded reading would take minutes and
gigabytes."""

import pytest
from bounded_helpers import REPORT, run_bounded

import vorn

HEADER = 'OPENQASM 2.0;\ninclude "qelib1.inc";\n'
READ_IN_CHILD = REPORT + "\nimport vorn\nreport(lambda: vorn.from_qasm(TEXT, dialect=DIALECT))\n"

BOUNDED_TEXTS = {
    # 230 bytes that asked for 16 barriers of 16777216 qubits each: minutes and 4 GB.
    "barriers over a huge register, standard": (
        "standard",
        "OPENQASM 2.0;\nqreg q[16777216];\n" + "barrier q;\n" * 16,
        "RuntimeError: qasm: line 3: barrier over 16777216 qubits expands the file beyond 4194304 instructions",
    ),
    "barriers over a huge register, own text": (
        "vorn",
        "OPENQASM 2.0;\nqreg q[16777216];\n" + "barrier q;\n" * 16,
        "RuntimeError: qasm: barrier over 16777216 qubits expands the text beyond 4194304 instructions",
    ),
    "one register named again and again": (
        "standard",
        HEADER + "qreg q[1000000];\nbarrier q, q, q, q, q;",
        "RuntimeError: qasm: line 4: barrier over 5000000 qubits expands the file beyond 4194304 instructions",
    ),
    "barriers adding up": (
        "vorn",
        "qreg q[1500000];\n" + "barrier q;\n" * 3,
        "RuntimeError: qasm: barrier over 1500000 qubits expands the text beyond 4194304 instructions",
    ),
    "a broadcast over wide registers": (
        "standard",
        HEADER + "qreg a[2500000];\nqreg b[2500000];\ncx a, b;",
        "RuntimeError: qasm: line 5: cx broadcast to 2500000 applications of 2 qubits expands the file beyond "
        "4194304 instructions",
    ),
    # The condition reads at most 53 bits: refused before a list of 200000000 bits is made.
    "a condition on a huge register": (
        "vorn",
        HEADER + "qreg q[1];\ncreg c[200000000];\nif(c==1) x q[0];",
        "ValueError: vorn: a condition reads at most 53 classical bits, got 200000000",
    ),
}


@pytest.mark.parametrize("case", BOUNDED_TEXTS)
def test_short_texts_cannot_ask_for_unbounded_work(case):
    dialect, text, expected = BOUNDED_TEXTS[case]
    script = READ_IN_CHILD.replace("TEXT", repr(text)).replace("DIALECT", repr(dialect))
    assert run_bounded(script, seconds=60, megabytes=1024) == expected


@pytest.mark.parametrize("dialect", ["vorn", "standard"])
def test_whole_registers_within_the_bound_read_as_before(dialect):
    text = HEADER + "qreg a[2];\nqreg q[300000];\nbarrier q, a;\nbarrier q;"
    c = vorn.from_qasm(text, dialect=dialect)
    assert [op.kind for op in c] == ["barrier", "barrier"]
    assert len(c[0].qubits) == 300002 and len(c[1].qubits) == 300000
    assert c[0].qubits[:3] == (2, 3, 4) and c[0].qubits[-2:] == (0, 1)


# Sizes and indices that are no numbers the reader takes are the reader's errors, with the line.
@pytest.mark.parametrize(
    "text, message",
    [
        ("qreg q[1e30];", "qasm: line 3: expected a register size, got '1e30'"),
        ("qreg q[" + "9" * 31 + "];", "qasm: line 3: a register size too large: " + "9" * 31),
        ("qreg q[2];\nh q[1e30];", "qasm: line 4: expected an index, got '1e30'"),
        ("qreg q[2];\ncreg c[-1];", "qasm: line 4: expected a register size, got '-'"),
    ],
)
def test_standard_sizes_that_are_no_numbers(text, message):
    with pytest.raises(RuntimeError) as raised:
        vorn.from_qasm(HEADER + text, dialect="standard")
    assert str(raised.value) == message
