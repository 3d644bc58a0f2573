"""Errors that say what was wrong with an argument, in Python's terms, in the calls whose errors
the first surface does not already fix (the first builders, sample, measure and Circuit() keep the
binding library's conversion errors)."""

import pytest
import vorn

NEGATIVE = "vorn: qubit index -1 is negative; qubits are numbered from 0 and a negative index does not count from the end"


def foreign(module, name):
    """An object of a class that another library would define."""
    return type(name, (), {"__module__": module})()


def bell():
    c = vorn.Circuit(2)
    c.h(0)
    c.cx(0, 1)
    c.measure_all()
    return c


def with_t():
    c = bell()
    c.t(0)
    return c


# (call on a 2-qubit circuit c, error, exact message)
QUBIT_ERRORS = [
    (lambda c: c.sx(-1), IndexError, NEGATIVE),
    (lambda c: c.sx(1.0), TypeError, "vorn: a qubit index must be an int, not float"),
    (lambda c: c.sx("0"), TypeError, "vorn: expected a qubit index or an iterable of qubit indices, not str"),
    (lambda c: c.sx(None), TypeError, "vorn: expected a qubit index or an iterable of qubit indices, not NoneType"),
    (lambda c: c.rxx(0, -1, 0.5), IndexError, NEGATIVE),
    (lambda c: c.csx(0, "1"), TypeError, "vorn: a qubit index must be an int, not str"),
    (lambda c: c.rzz(2**64, 0, 0.5), IndexError, "vorn: qubit index 18446744073709551616 is out of range"),
    (lambda c: c.p(-1, 0.5), IndexError, NEGATIVE),
    (lambda c: c.reset(-1), IndexError, NEGATIVE),
    (lambda c: c.readout_error(vorn.ReadoutError(0.1, 0.1), -1, 0), IndexError, NEGATIVE),
    (lambda c: c.noise(vorn.Channel.bit_flip(0.1), -1), IndexError, NEGATIVE),
    (lambda c: c.noise(vorn.Channel.bit_flip(0.1), [0.5]), TypeError, "vorn: a qubit index must be an int, not float"),
    (lambda c: c.noise(vorn.Channel.bit_flip(0.1), {0}), TypeError, "vorn: expected a qubit index or an iterable of qubit indices, not set"),
    # The list forms of the first one-qubit builders are new, so their entries get these errors too.
    (lambda c: c.h([0, -1]), IndexError, NEGATIVE),
    (lambda c: c.rx([0, 1.5], 0.5), TypeError, "vorn: a qubit index must be an int, not float"),
    (lambda c: c.x([0, 2]), IndexError, "vorn: qubit index 2 is out of range for a 2-qubit circuit"),
]  # fmt: skip


@pytest.mark.parametrize("call, error, message", QUBIT_ERRORS)
def test_qubit_errors_name_the_problem(call, error, message):
    c = vorn.Circuit(2)
    c.h(0)
    with pytest.raises(error) as raised:
        call(c)
    assert str(raised.value) == message
    assert len(c) == 1


SEED_RANGE = "vorn: seed must be in 0 .. 4294967295 (a 32-bit unsigned integer), got {}"
SEED_ERRORS = [
    (lambda seed: vorn.counts(bell(), 10, seed=seed)),
    (lambda seed: vorn.simulate(bell()).counts(10, seed)),
    (lambda seed: vorn.simulate(bell()).samples(10, seed=seed)),
    (lambda seed: vorn.simulate(bell()).sample(seed)),
]


@pytest.mark.parametrize("call", SEED_ERRORS)
@pytest.mark.parametrize(
    "seed, error, message",
    [
        (-1, TypeError, SEED_RANGE.format(-1)),
        (2**32, TypeError, SEED_RANGE.format(2**32)),
        (1.0, TypeError, "vorn: seed must be an int or None, not float"),
        ("7", TypeError, "vorn: seed must be an int or None, not str"),
    ],
)
def test_seed_errors_name_the_problem(call, seed, error, message):
    with pytest.raises(error) as raised:
        call(seed)
    assert str(raised.value) == message


def test_seeds_in_range_still_draw_as_before():
    assert vorn.counts(bell(), 50, seed=2**32 - 1) == vorn.simulate(bell()).counts(50, 2**32 - 1)
    assert vorn.simulate(bell()).sample(seed=0) == vorn.simulate(bell()).sample(seed=0)


FOREIGN = [
    (
        foreign("qiskit.circuit.quantumcircuit", "QuantumCircuit"),
        "vorn: expected a vorn.Circuit, got qiskit.circuit.quantumcircuit.QuantumCircuit; convert it with "
        "vorn.from_qiskit(circuit)",
    ),
    (
        foreign("cirq.circuits.circuit", "Circuit"),
        "vorn: expected a vorn.Circuit, got cirq.circuits.circuit.Circuit; convert it through OpenQASM: "
        "vorn.from_qasm(cirq.qasm(circuit), dialect='standard')",
    ),
    (
        foreign("pennylane.tape.qscript", "QuantumScript"),
        "vorn: expected a vorn.Circuit, got pennylane.tape.qscript.QuantumScript; convert it through OpenQASM: "
        "write it with PennyLane's to_openqasm and read the text with vorn.from_qasm(text, dialect='standard')",
    ),
    (3, "vorn: expected a vorn.Circuit, got int"),
]
CIRCUIT_CALLS = [
    lambda x: vorn.counts(x),
    lambda x: vorn.simulate(x),
    lambda x: vorn.with_noise(x, vorn.NoiseModel()),
    lambda x: vorn.run(bell()).evolve(x),
    lambda x: vorn.Circuit(2).compose(x),
]


@pytest.mark.parametrize("call", CIRCUIT_CALLS)
@pytest.mark.parametrize("obj, message", FOREIGN)
def test_circuits_of_other_libraries_name_their_converter(call, obj, message):
    with pytest.raises(TypeError) as raised:
        call(obj)
    assert str(raised.value) == message


@pytest.mark.parametrize("call", CIRCUIT_CALLS)
def test_none_still_fails_as_a_reference_cast(call):
    with pytest.raises(RuntimeError, match="^$"):
        call(None)


def test_a_real_qiskit_circuit_names_the_converter():
    qiskit = pytest.importorskip("qiskit")
    with pytest.raises(TypeError, match=r"convert it with vorn\.from_qiskit\(circuit\)$"):
        vorn.counts(qiskit.QuantumCircuit(1))


@pytest.mark.parametrize(
    "call, message",
    [
        (
            lambda: vorn.simulate(with_t(), method="stabilizer"),
            "stabilizer backend requires a Clifford circuit (it contains a non-Clifford gate); use method='auto' "
            "or method='statevector'",
        ),
        (
            lambda: vorn.counts(with_t(), 10, method="stabilizer"),
            "stabilizer backend requires a Clifford circuit (it contains a non-Clifford gate); use method='auto' "
            "or method='statevector'",
        ),
        (
            lambda: vorn.simulate(bell(), method="stabilizer", noise=damping_model()),
            "stabilizer backend requires Pauli noise (depolarizing, bit flip, phase flip or Pauli channels); use "
            "method='auto' or method='trajectory'",
        ),
        # The first calls keep their texts as they are.
        (
            lambda: vorn.sample(with_t(), method="stabilizer"),
            "stabilizer backend requires a Clifford circuit (it contains a non-Clifford gate); use Method::Auto "
            "or Method::StateVector",
        ),
    ],
)
def test_refusals_of_the_new_calls_spell_methods_as_python_does(call, message):
    with pytest.raises(ValueError) as raised:
        call()
    assert str(raised.value) == message


def damping_model():
    model = vorn.NoiseModel()
    model.add_all_qubit_error(vorn.Channel.amplitude_damping(0.1), ["h"])
    return model


@pytest.mark.parametrize(
    "circuit, method, name",
    [
        (bell, "auto", "stabilizer"),
        (with_t, "auto", "statevector"),
        (with_t, "statevector", "statevector"),
        (bell, "trajectory", "stabilizer"),  # nothing needs a shot-by-shot run
        (with_t, "density_matrix", "density_matrix"),
    ],
)
def test_simulation_method_spells_methods_as_chosen_method_does(circuit, method, name):
    simulation = vorn.simulate(circuit(), method=method)
    assert simulation.method == name
    if method == "auto":
        assert simulation.method == vorn.chosen_method(circuit())


def test_a_shot_by_shot_run_is_named_trajectory():
    c = bell()
    c.reset(0)
    c.h(0)
    c.t(0)
    assert vorn.simulate(c).method == "trajectory" == vorn.simulate(c).name
