"""The library's own writer keeps every block label inside its one statement: a label holding a
statement's end, a brace, a comment or a line break, or opening with a statement keyword, is
written under a name that cannot add, hide or change a statement; a label that already stood as
one name is written as it is."""

import pytest

import vorn


def with_block(label):
    inner = vorn.Circuit(1)
    inner.x(0)
    c = vorn.Circuit(2)
    c.h(0)
    c.append(inner, [1], label)
    c.measure(1, 0)
    return c


# label -> the name its definition is written under
NAMES = {
    "x;y": "x_y",
    "g q[0];\nmeasure q[0] -> c[0]": "g q[0]__measure q[0] -> c[0]",
    "a\nb": "a_b",
    "tab\there": "tab_here",
    "{h q[0];}": "_h q[0]__",
    "//c": "__c",
    "/*": "_*",
    "qreg": "qreg_2",
    "barrier": "barrier_2",
    "measure": "measure_2",
    "if": "if_2",
    "OPENQASM": "OPENQASM_2",
    "creg c[5]": "creg_ c[5]",
    "gate g": "gate_ g",
    # Labels that stood as one name, or that the text already renamed, are unchanged.
    "bell": "bell",
    "ψ": "ψ",
    "a b": "a b",
    "sx": "sx_2",
}


@pytest.mark.parametrize("label", NAMES)
def test_labels_stay_inside_their_statement(label):
    expected = with_block("PLACEHOLDER")
    assert vorn.to_qasm(with_block(label)) == vorn.to_qasm(expected).replace("PLACEHOLDER", NAMES[label])


@pytest.mark.parametrize("label", ["x;y", "a\nb", "//c", "qreg", "barrier", "if", "sx"])
def test_renamed_labels_read_back_as_the_block(label):
    back = vorn.from_qasm(vorn.to_qasm(with_block(label)))
    assert [op.kind for op in back] == ["h", "block", "measure"]
    assert back[1].label == NAMES[label] and back.n_qubits == 2 and back.n_clbits == 1
