"""Qiskit circuits read by from_qiskit mean what they meant in Qiskit: measurements where they stand,
resets, if_test/if_else, global phases and gates known only by their matrix. Judged by Qiskit Aer's
counts (a chi-square test at fixed seeds, exact equality where the outcome is certain) and by
Qiskit's Statevector; to_qiskit is judged the same way on the way back. Skipped without Qiskit."""

import math
import random

import numpy as np
import pytest

import vorn
from shot_helpers import chi_square_p

qiskit = pytest.importorskip("qiskit")
aer = pytest.importorskip("qiskit_aer")
from qiskit import ClassicalRegister, QuantumCircuit, QuantumRegister  # noqa: E402
from qiskit.circuit import Gate, Instruction, Parameter  # noqa: E402
from qiskit.circuit.classical import expr  # noqa: E402
from qiskit.circuit.library import GlobalPhaseGate, PermutationGate, XGate  # noqa: E402
from qiskit.quantum_info import Statevector  # noqa: E402

SHOTS = 4000
TOLERANCE = 1e-10


def aer_counts(qc, seed):
    result = aer.AerSimulator(seed_simulator=seed).run(qc, shots=SHOTS).result()
    # Aer writes registers apart with spaces, the last declared leftmost: Vorn's bit order.
    return {key.replace(" ", ""): value for key, value in result.get_counts().items()}


def assert_same_distribution(ours, theirs, context):
    if len(theirs) == 1:
        assert ours == theirs, context
    else:
        assert chi_square_p(ours, theirs) > 1e-3, (context, ours, theirs)


def assert_means_the_same(qc, seed=7):
    """from_qiskit(qc) gives Aer's counts of qc, and so does Aer on to_qiskit of the result."""
    circuit = vorn.from_qiskit(qc)
    assert circuit.measurements_collapse
    theirs = aer_counts(qc, seed)
    assert_same_distribution(vorn.counts(circuit, shots=SHOTS, seed=seed), theirs, str(qc))
    assert_same_distribution(aer_counts(vorn.to_qiskit(circuit), seed + 1), theirs, "back to Qiskit")


# Small circuits whose counts depend on reading measurements where they stand.
def x_measure_x():
    qc = QuantumCircuit(1, 1)
    qc.x(0)
    qc.measure(0, 0)
    qc.x(0)
    return qc


def measure_then_gate():
    qc = QuantumCircuit(2, 3)
    qc.ry(0.8, 0)
    qc.measure(0, 0)
    qc.h(0)
    qc.cx(0, 1)
    qc.measure(0, 1)
    qc.measure(1, 2)
    return qc


def reset_after_entangling():
    qc = QuantumCircuit(2, 2)
    qc.h(0)
    qc.cx(0, 1)
    qc.reset(0)
    qc.rx(0.6, 0)
    qc.measure([0, 1], [0, 1])
    return qc


def reset_is_certain():
    qc = QuantumCircuit(1, 1)
    qc.x(0)
    qc.reset(0)
    qc.measure(0, 0)
    return qc


def if_test_on_a_bit():
    qc = QuantumCircuit(2, 2)
    qc.h(0)
    qc.measure(0, 0)
    with qc.if_test((qc.clbits[0], 1)):
        qc.x(1)
    qc.measure(1, 1)
    return qc


def if_test_on_a_register():
    syn, out = ClassicalRegister(2, "syn"), ClassicalRegister(1, "out")
    qc = QuantumCircuit(QuantumRegister(3), syn, out)
    qc.h(0)
    qc.ry(1.1, 1)
    qc.measure([0, 1], syn)
    with qc.if_test((syn, 2)):
        qc.x(2)
    qc.measure(2, out[0])
    return qc


def if_else_on_a_bit():
    qc = QuantumCircuit(2, 2)
    qc.ry(1.2, 0)
    qc.measure(0, 0)
    with qc.if_test((qc.clbits[0], 0)) as otherwise:
        qc.ry(0.4, 1)
    with otherwise:
        qc.x(1)
        qc.measure(1, 0)  # the else branch may write the bit it was chosen by
    qc.measure(1, 1)
    return qc


def teleport_with_expressions():
    # Corrections conditioned through the expression forms: a bit, and a register equal to a value.
    a, b, r = ClassicalRegister(1, "a"), ClassicalRegister(1, "b"), ClassicalRegister(1, "r")
    qc = QuantumCircuit(QuantumRegister(3), a, b, r)
    qc.u(1.1, 0.4, -0.7, 0)
    qc.h(1)
    qc.cx(1, 2)
    qc.cx(0, 1)
    qc.h(0)
    qc.measure(0, a[0])
    qc.measure(1, b[0])
    with qc.if_test(expr.lift(b[0])):
        qc.x(2)
    with qc.if_test(expr.equal(a, 1)):
        qc.z(2)
    qc.append(qiskit.circuit.library.UGate(1.1, 0.4, -0.7).inverse(), [2])
    qc.measure(2, r[0])
    return qc


def nested_conditions_and_a_measuring_branch():
    qc = QuantumCircuit(3, 3)
    qc.h(0)
    qc.h(1)
    qc.measure([0, 1], [0, 1])
    with qc.if_test(expr.logic_and(qc.clbits[0], expr.logic_not(qc.clbits[1]))):
        qc.h(2)
        qc.measure(2, 2)
        with qc.if_test((qc.clbits[2], 1)):
            qc.x(0)
    qc.measure(0, 0)
    return qc


DYNAMIC = [
    x_measure_x,
    measure_then_gate,
    reset_after_entangling,
    reset_is_certain,
    if_test_on_a_bit,
    if_test_on_a_register,
    if_else_on_a_bit,
    teleport_with_expressions,
    nested_conditions_and_a_measuring_branch,
]


@pytest.mark.parametrize("make", DYNAMIC, ids=[make.__name__ for make in DYNAMIC])
def test_dynamic_circuits_count_as_on_aer(make):
    assert_means_the_same(make())


def test_x_measure_x_reads_the_bit_where_it_stands():
    circuit = vorn.from_qiskit(x_measure_x())
    assert vorn.counts(circuit, shots=100, seed=7) == {"1": 100}
    assert vorn.sample(circuit, seed=7) == [1]


def test_teleportation_moves_the_state():
    # The corrections leave qubit 2 in the teleported state, undone before it is measured: 0 always.
    counts = vorn.counts(vorn.from_qiskit(teleport_with_expressions()), shots=500, seed=3)
    assert {key[0] for key in counts} == {"0"}


def random_dynamic_circuit(rng):
    """Gates, measurements into a register `mid`, resets and if_test/if_else on a bit, on `mid`
    or on an expression, one level deep; every qubit measured into `out` at the end. An if branch
    with an else branch leaves its condition's bit alone, as from_qiskit requires."""
    n, k = rng.randint(1, 4), rng.randint(1, 3)
    mid, out = ClassicalRegister(k, "mid"), ClassicalRegister(n, "out")
    qc = QuantumCircuit(QuantumRegister(n, "q"), mid, out)

    def step(nested, keep=None):
        q = rng.randrange(n)
        roll = rng.random()
        if roll < 0.45:
            gate = rng.choice(["h", "x", "sx", "rx", "ry", "cx"] if n > 1 else ["h", "x", "sx", "rx", "ry"])
            if gate == "cx":
                qc.cx(*rng.sample(range(n), 2))
            elif gate in ("rx", "ry"):
                getattr(qc, gate)(rng.uniform(-3, 3), q)
            else:
                getattr(qc, gate)(q)
        elif roll < 0.65:
            free = [bit for bit in mid if bit != keep]
            if free:
                qc.measure(q, rng.choice(free))
        elif roll < 0.75:
            qc.reset(q)
        elif not nested:
            bit = mid[rng.randrange(k)]
            form = rng.choice(["bit", "register", "expression", "else"])
            if form == "register":
                condition = (mid, rng.randrange(2**k))
            elif form == "expression":
                condition = expr.logic_not(bit)
            else:
                condition = (bit, rng.randrange(2))
            with qc.if_test(condition) as otherwise:
                for _ in range(rng.randint(1, 3)):
                    step(True, bit if form == "else" else None)
            if form == "else":
                with otherwise:
                    for _ in range(rng.randint(1, 2)):
                        step(True)

    for _ in range(rng.randint(4, 14)):
        step(False)
    for q in range(n):
        qc.measure(q, out[q])
    return qc


@pytest.mark.parametrize("seed", range(24))
def test_random_dynamic_circuits_count_as_on_aer(seed):
    rng = random.Random(7000 + seed)
    assert_means_the_same(random_dynamic_circuit(rng), seed)


# Circuits with a global phase or a gate known by its matrix, judged by Qiskit's Statevector.
class SqrtSwap(Gate):
    """A gate with a matrix and no definition, as users write them."""

    def __init__(self):
        super().__init__("sqrt_swap", 2, [])

    def __array__(self, dtype=None, copy=None):
        a, b = (1 + 1j) / 2, (1 - 1j) / 2
        return np.array([[1, 0, 0, 0], [0, a, b, 0], [0, b, a, 0], [0, 0, 0, 1]], dtype=dtype or complex)


def global_phase_gate_then_h():
    qc = QuantumCircuit(1)
    qc.append(GlobalPhaseGate(0.3), [])
    qc.h(0)
    return qc


def global_phases_everywhere():
    # The circuit's phase, two GlobalPhaseGates and one inside a custom gate's definition.
    inner = QuantumCircuit(2, global_phase=-0.4)
    inner.append(GlobalPhaseGate(1.25), [])
    inner.cx(0, 1)
    qc = QuantumCircuit(3, global_phase=0.9)
    qc.h(0)
    qc.append(GlobalPhaseGate(0.3), [])
    qc.append(inner.to_gate(label="phased"), [0, 2])
    qc.ry(0.7, 1)
    qc.append(GlobalPhaseGate(-2.0), [])
    return qc


def permutation_gate():
    qc = QuantumCircuit(4)
    for q in range(4):
        qc.ry(0.3 + q, q)
    qc.append(PermutationGate([2, 0, 3, 1]), [0, 1, 2, 3])
    qc.append(PermutationGate([1, 0]), [3, 0])
    return qc


def gate_with_only_a_matrix():
    qc = QuantumCircuit(3)
    qc.h(0)
    qc.ry(0.9, 2)
    qc.append(SqrtSwap(), [0, 2])
    qc.append(SqrtSwap(), [2, 1])
    return qc


def clifford_operation():
    rng = np.random.default_rng(5)
    qc = QuantumCircuit(3)
    qc.rx(0.4, 1)
    qc.append(qiskit.quantum_info.random_clifford(2, seed=rng), [1, 2])
    return qc


UNITARY = [
    global_phase_gate_then_h,
    global_phases_everywhere,
    permutation_gate,
    gate_with_only_a_matrix,
    clifford_operation,
]


def assert_same_state(actual, expected, context):
    worst = np.max(np.abs(np.asarray(actual) - np.asarray(expected)))
    assert worst <= TOLERANCE, f"{context}: max amplitude error {worst:g}"


@pytest.mark.parametrize("make", UNITARY, ids=[make.__name__ for make in UNITARY])
def test_phases_and_matrix_gates_give_qiskits_state(make):
    qc = make()
    circuit = vorn.from_qiskit(qc)
    expected = Statevector(qc).data
    assert_same_state(vorn.run(circuit), expected, str(qc))
    assert_same_state(Statevector(vorn.to_qiskit(circuit)).data, expected, "back to Qiskit")


def test_global_phase_is_placed_before_the_measurements():
    # After a measurement, the phase block would act on a measured qubit and make the circuit need
    # simulating shot by shot; before it, the circuit is simulated once.
    qc = global_phase_gate_then_h()
    qc.global_phase = 0.5
    qc.measure_all()
    circuit = vorn.from_qiskit(qc)
    assert vorn.simulate(circuit).name == "state vector"
    assert [(record.kind, record.label) for record in circuit] == [
        ("h", ""),
        ("barrier", ""),
        ("block", "global_phase"),
        ("measure", ""),
    ]


# Vorn circuits whose conditions OpenQASM 2 cannot write (bits out of order, ranges that cross) or
# whose conditioned operation measures a bit its condition reads: to_qiskit keeps each as one block.
def vorn_conditions():
    c = vorn.Circuit(3)
    c.h(0)
    c.h(1)
    c.ry(2, 0.7)
    c.measure(0, 0)
    c.measure(1, 1)
    c.measure(2, 2)
    x, flip = vorn.Circuit(1), vorn.Circuit(2)
    x.x(0)
    flip.h(0)
    flip.measure(0, 0)
    flip.x(1)  # runs whenever the condition held before the measurement above
    c.conditioned([2, 0], 2, x, [1])
    c.conditioned([0], 1, flip, [0, 2])
    c.conditioned([0, 1], 3, x, [2])
    c.measure(0, 0)
    c.measure(1, 1)
    c.measure(2, 2)
    c.measurements_collapse = True
    return c


def test_conditions_opaque_to_openqasm_go_to_qiskit_whole():
    c = vorn_conditions()
    with pytest.raises(ValueError, match="cannot be written"):
        vorn.to_qasm(c, dialect="standard")
    qc = vorn.to_qiskit(c)
    assert [i.operation.name for i in qc.data].count("if_else") == 3
    ours = vorn.counts(c, shots=SHOTS, seed=11)
    assert_same_distribution(ours, aer_counts(qc, 11), str(qc))
    assert_same_distribution(vorn.counts(vorn.from_qiskit(qc), shots=SHOTS, seed=12), ours, "and back")


def test_qiskit_2_has_no_c_if():
    # Documents why no c_if case stands above: Qiskit 2 conditions only through if_test. If c_if
    # ever returns, this fails and its case should be added.
    assert not hasattr(Instruction, "c_if")


# What stays refused, with a message naming the instruction.
def while_loop():
    qc = QuantumCircuit(1, 1)
    qc.measure(0, 0)
    with qc.while_loop((qc.clbits[0], 1)):
        qc.h(0)
        qc.measure(0, 0)
    return qc


def for_loop():
    qc = QuantumCircuit(1)
    with qc.for_loop(range(3)):
        qc.h(0)
    return qc


def switch_case():
    qc = QuantumCircuit(1, 2)
    with qc.switch(qc.cregs[0]) as case:
        with case(1):
            qc.x(0)
    return qc


def else_on_a_register():
    qc = QuantumCircuit(1, 2)
    with qc.if_test((qc.cregs[0], 2)) as otherwise:
        qc.x(0)
    with otherwise:
        qc.h(0)
    return qc


def else_after_writing_the_bit():
    qc = QuantumCircuit(1, 1)
    with qc.if_test((qc.clbits[0], 1)) as otherwise:
        qc.measure(0, 0)
    with otherwise:
        qc.x(0)
    return qc


def inequality_condition():
    qc = QuantumCircuit(1, 2)
    with qc.if_test(expr.less(qc.cregs[0], 2)):
        qc.x(0)
    return qc


def c_if_left_by_qiskit_1():
    # Qiskit 1's c_if put a `condition` on the operation itself.
    qc = QuantumCircuit(1, 1)
    gate = XGate().to_mutable()
    gate.condition = (qc.clbits[0], 1)
    qc.append(gate, [0])
    return qc


def gate_without_definition_or_matrix():
    qc = QuantumCircuit(1)
    qc.append(Gate("mystery", 1, []), [0])
    return qc


def measurement_in_a_definition():
    inner = QuantumCircuit(1, 1)
    inner.measure(0, 0)
    qc = QuantumCircuit(1, 1)
    qc.append(inner.to_instruction(), [0], [0])
    return qc


def unbound_global_phase():
    qc = QuantumCircuit(1)
    qc.append(GlobalPhaseGate(Parameter("phi")), [])
    return qc


REFUSED = [
    (while_loop, r"^from_qiskit: while_loop is not supported \(of Qiskit's control flow, Vorn reads if_test"),
    (for_loop, r"^from_qiskit: for_loop is not supported"),
    (switch_case, r"^from_qiskit: switch_case is not supported"),
    (else_on_a_register, r"^from_qiskit: if_else with an else branch is read only on a condition of one bit, and this one reads 2"),
    (else_after_writing_the_bit, r"^from_qiskit: if_else: the if branch measures into classical bit 0"),
    (inequality_condition, r"^from_qiskit: if_else: the condition .* is not supported"),
    (c_if_left_by_qiskit_1, r"^from_qiskit: x carries a c_if condition"),
    (gate_without_definition_or_matrix, r"^from_qiskit: mystery has no definition Vorn can simulate$"),
    (measurement_in_a_definition, r"^from_qiskit: a measurement inside a gate definition is not supported$"),
    (unbound_global_phase, r"^from_qiskit: global_phase has an unbound parameter phi; bind it first$"),
]  # fmt: skip


@pytest.mark.parametrize("make, message", REFUSED, ids=[make.__name__ for make, _ in REFUSED])
def test_what_vorn_cannot_mean_the_same_is_refused(make, message):
    with pytest.raises(ValueError, match=message):
        vorn.from_qiskit(make())


def test_a_condition_too_wide_names_the_instruction():
    wide = ClassicalRegister(60, "wide")
    qc = QuantumCircuit(QuantumRegister(1), wide)
    with qc.if_test((wide, 1)):
        qc.x(0)
    with pytest.raises(ValueError, match=r"^from_qiskit: if_else: vorn: "):
        vorn.from_qiskit(qc)


def test_global_phase_of_a_branch_is_kept():
    # A phase inside a branch changes no count, but is kept with the branch rather than dropped.
    qc = QuantumCircuit(1, 1)
    with qc.if_test((qc.clbits[0], 0)):
        qc.append(GlobalPhaseGate(math.pi / 3), [])
        qc.x(0)
    branch = vorn.from_qiskit(qc)[0].sub
    assert [record.label for record in branch if record.kind == "block"] == ["global_phase"]
