"""Reading a circuit as a sequence of records, the package version and the qubit count of a state."""

import importlib.metadata
import struct

import numpy as np
import pytest

import vorn

# kind -> (builder arguments, expected qubits, expected params)
GATE_CASES = {
    "h": ((2,), (2,), ()),
    "rz": ((1, -0.5), (1,), (-0.5,)),
    "u": ((0, 0.1, 0.2, 0.3), (0,), (0.1, 0.2, 0.3)),
    "cx": ((2, 0), (2, 0), ()),
    "cu": ((1, 2, 1.5, -2.5, 3.5), (1, 2), (1.5, -2.5, 3.5)),
    "cp": ((0, 1, 0.25), (0, 1), (0.25,)),
    "ccx": ((2, 0, 1), (2, 0, 1), ()),
    "cswap": ((0, 2, 1), (0, 2, 1), ()),
}


@pytest.mark.parametrize("kind", GATE_CASES)
def test_gate_records(kind):
    args, qubits, params = GATE_CASES[kind]
    c = vorn.Circuit(3)
    getattr(c, kind)(*args)
    (op,) = list(c)
    assert (op.kind, op.qubits, op.params, op.clbit, op.label, op.sub) == (kind, qubits, params, 0, "", None)
    assert type(op.qubits) is tuple and type(op.params) is tuple


def test_other_records_and_their_fields():
    sub = vorn.Circuit(2, "pair")
    sub.cz(0, 1)
    c = vorn.Circuit(3)
    c.measure(1, 7)
    c.barrier([2, 0], "b")
    c.barrier()
    c.append(sub, [2, 1], "")
    c.probe()
    ops = list(c)
    assert [(op.kind, op.qubits, op.clbit, op.label) for op in ops] == [
        ("measure", (1,), 7, ""),
        ("barrier", (2, 0), 0, "b"),
        ("barrier", (0, 1, 2), 0, ""),
        ("block", (2, 1), 0, "pair"),
        ("probe", (0, 1, 2), 0, "ψ0"),
    ]
    assert ops[3].sub.print() == sub.print() and ops[3].sub.name == "pair"
    assert [repr(op) for op in ops[:2]] == [
        "Instruction(kind='measure', qubits=(1,), clbit=7)",
        "Instruction(kind='barrier', qubits=(2, 0), label='b')",
    ]


def test_records_are_read_only_copies():
    sub = vorn.Circuit(1)
    sub.x(0)
    c = vorn.Circuit(1)
    c.append(sub, [0], "blk")
    op = c[0]
    for field in ["kind", "qubits", "params", "clbit", "label", "sub"]:
        with pytest.raises(AttributeError):
            setattr(op, field, getattr(op, field))
    block_copy = op.sub
    block_copy.h(0)  # changes the copy only
    assert len(c[0].sub) == 1 and vorn.run(c)[1] == 1
    with pytest.raises(TypeError):
        vorn.Instruction()


def test_len_indexing_and_truth():
    c = vorn.Circuit(2)
    assert len(c) == 0 and bool(c) and list(c) == []
    c.h(0)
    c.cx(0, 1)
    c.measure_all()
    assert len(c) == 4
    assert c[-1].qubits == (1,) and c[-4].kind == "h" and c[1].kind == "cx"
    for index in [4, -5]:
        with pytest.raises(IndexError, match="circuit index out of range"):
            c[index]


def test_iterating_a_growing_circuit():
    c = vorn.Circuit(1)
    c.h(0)
    seen = []
    for op in c:
        seen.append(op.kind)
        for _ in range(100):  # moves the records in memory
            c.x(0)
    assert seen == ["h"]
    it = iter(c)
    del c
    assert next(it).kind == "h"  # the iterator keeps its circuit


def rebuild(circuit):
    """A user's conversion: a new circuit made only from what the records say."""
    out = vorn.Circuit(circuit.n_qubits, circuit.name)
    for op in circuit:
        if op.kind == "measure":
            out.measure(op.qubits[0], op.clbit)
        elif op.kind == "barrier":
            out.barrier(list(op.qubits), op.label)
        elif op.kind == "probe":
            out.probe(op.label)
        elif op.kind == "block":
            out.append(rebuild(op.sub), list(op.qubits), op.label)
        else:
            getattr(out, op.kind)(*op.qubits, *op.params)
    return out


@pytest.mark.parametrize("seed", range(6))
def test_records_are_enough_to_rebuild_a_circuit(circuits, seed):
    ops = circuits.random_program(circuits.rng(seed), 4, circuits.UNITARY_KINDS, max_ops=40)
    original = circuits.build(ops, 4, "conv")
    copy = rebuild(original)
    assert copy.print() == original.print()
    assert vorn.to_qasm(copy) == vorn.to_qasm(original)
    assert np.asarray(vorn.run(copy)).tobytes() == np.asarray(vorn.run(original)).tobytes()
    angles = [struct.pack("<d", p) for op in copy for p in op.params]
    assert angles == [struct.pack("<d", p) for op in original for p in op.params]


def test_version_is_the_package_version():
    import _vornpy

    assert vorn.__version__ == _vornpy.__version__ == importlib.metadata.version("vorn")
    assert all(part.isdigit() for part in vorn.__version__.split("."))
