"""Conditions of Qiskit's ``if_test``/``if_else`` as Vorn's, and back.

A Vorn condition holds when classical bits ``bits[i]`` equal bit i of ``value``, all of them. Of
Qiskit's conditions, those of that form are read: a bit or a whole register compared with a value,
as a pair or as the expressions ``bit``, ``!bit``, ``reg == value`` and conjunctions of them. Any
other (an inequality of a register, a disjunction, a classical variable) has no one Vorn condition
and is refused rather than approximated.
"""


def unsupported_condition_message(op_name, condition):
    return (
        f"from_qiskit: {op_name}: the condition {condition} is not supported (Vorn reads conditions "
        "that compare classical bits or a register with a value)"
    )


def read_condition(op_name, condition, clbit_index):
    """(bits, value) of a Qiskit condition; ``clbit_index`` gives a ``Clbit``'s index in the result."""
    from qiskit.circuit import Clbit

    if isinstance(condition, tuple):
        target, value = condition
        bits = [target] if isinstance(target, Clbit) else list(target)
        return [clbit_index(bit) for bit in bits], int(value)
    required = _required_bits(condition)
    if required is None:
        raise ValueError(unsupported_condition_message(op_name, condition))
    bits = list(required)
    value = sum(int(required[bit]) << i for i, bit in enumerate(bits))
    return [clbit_index(bit) for bit in bits], value


def _required_bits(node):
    """The bit values (Clbit -> 0 or 1, in reading order) that make the expression true, when it is
    a conjunction of bit equalities; None otherwise."""
    from qiskit.circuit import ClassicalRegister, Clbit
    from qiskit.circuit.classical import expr

    if isinstance(node, expr.Var) and isinstance(node.var, Clbit):
        return {node.var: 1}
    if isinstance(node, expr.Unary) and node.op in (expr.Unary.Op.LOGIC_NOT, expr.Unary.Op.BIT_NOT):
        operand = node.operand
        if isinstance(operand, expr.Var) and isinstance(operand.var, Clbit):
            return {operand.var: 0}
        return None
    if not isinstance(node, expr.Binary):
        return None
    if node.op == expr.Binary.Op.LOGIC_AND:
        left, right = _required_bits(node.left), _required_bits(node.right)
        if (
            left is None
            or right is None
            or any(left[bit] != right[bit] for bit in left.keys() & right.keys())
        ):
            return None
        return {**left, **right}
    if node.op == expr.Binary.Op.EQUAL:
        sides = (node.left, node.right) if isinstance(node.right, expr.Value) else (node.right, node.left)
        var, constant = sides
        if not (isinstance(var, expr.Var) and isinstance(constant, expr.Value)):
            return None
        value = int(constant.value)
        if isinstance(var.var, Clbit):
            return {var.var: value}
        if isinstance(var.var, ClassicalRegister) and value >> len(var.var) == 0:
            return {bit: (value >> i) & 1 for i, bit in enumerate(var.var)}
    return None


def qiskit_condition(circuit, bits, value):
    """The condition of an ``if_test`` on ``circuit`` (a QuantumCircuit) reading ``circuit.clbits[b]``
    for b in ``bits`` against ``value``: a bit and its value, a register of the circuit whose bits
    are exactly these, or else the conjunction of each bit's value."""
    from functools import reduce

    from qiskit.circuit.classical import expr

    clbits = [circuit.clbits[b] for b in bits]
    if len(clbits) == 1:
        return (clbits[0], value)
    for register in circuit.cregs:
        if list(register) == clbits:
            return (register, value)
    terms = [expr.lift(bit) if (value >> i) & 1 else expr.logic_not(bit) for i, bit in enumerate(clbits)]
    return reduce(expr.logic_and, terms)
