"""vorn.qiskit: the back end against Qiskit Aer on the same transpiled circuits, and the V2 sampler
and estimator against Qiskit's reference StatevectorSampler and StatevectorEstimator on a table of
PUBs. Sampled results are compared by total variation distance, well inside the bound that a few
thousand shots give. Skipped when Qiskit or Qiskit Aer is not installed."""

import math
import sys

import numpy as np
import pytest

pytest.importorskip("qiskit")
pytest.importorskip("qiskit_aer")
from qiskit import ClassicalRegister, QuantumCircuit, QuantumRegister, transpile  # noqa: E402
from qiskit.circuit import ParameterVector  # noqa: E402
from qiskit.circuit.library import QFTGate  # noqa: E402
from qiskit.primitives import StatevectorEstimator, StatevectorSampler  # noqa: E402
from qiskit.quantum_info import SparsePauliOp  # noqa: E402
from qiskit_aer import AerSimulator  # noqa: E402
from qiskit_aer import noise as aer_noise  # noqa: E402

import vorn  # noqa: E402
from vorn.qiskit import VornBackend, VornEstimatorV2, VornSamplerV2  # noqa: E402

SHOTS = 4000
# Total variation distance between two tallies of SHOTS shots of one distribution: a few hundredths
# at most on these small supports; a wrong bit order or a lost gate moves whole outcomes.
TV_BOUND = 0.06


def _tv(a, b):
    total_a, total_b = sum(a.values()), sum(b.values())
    keys = set(a) | set(b)
    return 0.5 * sum(abs(a.get(k, 0) / total_a - b.get(k, 0) / total_b) for k in keys)


def _bell_two_registers():
    qc = QuantumCircuit(QuantumRegister(3, "q"), ClassicalRegister(2, "a"), ClassicalRegister(1, "b"))
    qc.h(0)
    qc.cx(0, 1)
    qc.ry(0.7, 2)
    qc.measure([0, 1, 2], [0, 1, 2])
    return qc


def _mid_circuit():
    qc = QuantumCircuit(3, 3)
    qc.h(0)
    qc.measure(0, 0)
    qc.reset(0)
    qc.rx(1.1, 0)
    with qc.if_test((qc.clbits[0], 1)) as else_:
        qc.x(1)
    with else_:
        qc.h(2)
    qc.measure([0, 1, 2], [0, 1, 2])
    return qc


def _qft_and_unknown_gates():
    qc = QuantumCircuit(4)
    qc.x(0)
    qc.ry(0.4, 2)
    qc.append(QFTGate(4), range(4))
    qc.ecr(1, 3)
    qc.iswap(0, 2)
    qc.measure_all()
    return qc


CIRCUITS = {
    "bell, two registers": _bell_two_registers,
    "mid-circuit": _mid_circuit,
    "qft": _qft_and_unknown_gates,
}


@pytest.mark.parametrize("make", CIRCUITS.values(), ids=CIRCUITS.keys())
def test_counts_match_aer_on_the_same_transpiled_circuit(make):
    backend = VornBackend()
    qc = transpile(make(), backend)
    assert set(qc.count_ops()) <= set(backend.operation_names)
    assert qc.num_qubits == make().num_qubits  # no ancillas added: the target has no layout
    ours = backend.run(qc, shots=SHOTS, seed_simulator=5).result().get_counts()
    theirs = AerSimulator().run(qc, shots=SHOTS, seed_simulator=5).result().get_counts()
    assert set(ours) <= set(theirs)
    assert _tv(ours, theirs) < TV_BOUND


def test_memory_and_counts_in_qiskit_bit_order_for_many_circuits():
    # Circuit i writes the bits of i into register a (3 bits) and a 1 into b: the key is "1 <i>".
    circuits = []
    for i in range(8):
        qc = QuantumCircuit(QuantumRegister(4), ClassicalRegister(3, "a"), ClassicalRegister(1, "b"))
        for bit in range(3):
            if i >> bit & 1:
                qc.x(bit)
        qc.x(3)
        qc.measure(range(4), range(4))
        circuits.append(qc)
    result = VornBackend().run(circuits, shots=5, memory=True).result()
    for i in range(8):
        key = f"1 {i:03b}"
        assert result.get_counts(i) == {key: 5}
        assert result.get_memory(i) == [key] * 5


def test_seed_reproduces_and_shots_differ_between_circuits():
    qc = transpile(_bell_two_registers(), VornBackend())
    first = VornBackend(seed_simulator=11).run([qc, qc], shots=64, memory=True).result()
    again = VornBackend().run([qc, qc], shots=64, memory=True, seed_simulator=11).result()
    assert first.get_memory(0) == again.get_memory(0)
    assert first.get_memory(0) != first.get_memory(1)  # circuit i draws from seed + i


def test_wide_clifford_circuit_past_63_qubits_on_the_stabilizer_method():
    backend = VornBackend(method="stabilizer")
    assert backend.num_qubits > 63
    qc = QuantumCircuit(100)
    qc.h(0)
    for q in range(99):
        qc.cx(q, q + 1)
    qc.measure_all()
    counts = backend.run(transpile(qc, backend), shots=200, seed_simulator=1).result().get_counts()
    assert set(counts) <= {"0" * 100, "1" * 100} and len(counts) == 2


def _aer_model():
    model = aer_noise.NoiseModel()
    model.add_all_qubit_quantum_error(aer_noise.depolarizing_error(0.05, 1), ["h", "sx"])
    model.add_all_qubit_quantum_error(aer_noise.depolarizing_error(0.08, 2), ["cx"])
    model.add_quantum_error(aer_noise.amplitude_damping_error(0.3), ["x"], [1])
    model.add_quantum_error(aer_noise.pauli_error([("X", 0.1), ("Z", 0.2), ("I", 0.7)]), ["rx"], [0])
    model.add_all_qubit_readout_error(aer_noise.ReadoutError([[0.97, 0.03], [0.1, 0.9]]))
    return model


def test_an_aer_noise_model_gives_aers_distribution():
    qc = QuantumCircuit(3, 3)
    qc.h(0)
    qc.cx(0, 1)
    qc.x(1)
    qc.rx(0.9, 0)
    qc.sx(2)
    qc.measure([0, 1, 2], [0, 1, 2])
    model = _aer_model()
    ours = VornBackend(noise_model=model).run(qc, shots=SHOTS, seed_simulator=3).result().get_counts()
    theirs = AerSimulator(noise_model=model).run(qc, shots=SHOTS, seed_simulator=3).result().get_counts()
    assert _tv(ours, theirs) < TV_BOUND


def test_a_vorn_noise_model_is_used_as_given():
    model = vorn.NoiseModel()
    model.add_all_qubit_readout_error(vorn.ReadoutError(1.0, 0.0))  # every 0 reads as 1
    qc = QuantumCircuit(2, 2)
    qc.measure([0, 1], [0, 1])
    assert VornBackend(noise_model=model).run(qc, shots=10).result().get_counts() == {"11": 10}


@pytest.mark.parametrize(
    "add, message",
    [
        (lambda m: m.add_all_qubit_quantum_error(aer_noise.depolarizing_error(0.1, 2), ["ecr"]), "'ecr'"),
        (
            lambda m: m.add_all_qubit_quantum_error(aer_noise.depolarizing_error(0.1, 1), ["measure"]),
            "'measure'",
        ),
        (lambda m: m.add_all_qubit_quantum_error(aer_noise.depolarizing_error(0.1, 5), ["mcx"]), "5 qubits"),
    ],
)
def test_aer_noise_without_a_vorn_counterpart_is_refused_by_name(add, message):
    model = aer_noise.NoiseModel()
    add(model)
    qc = QuantumCircuit(1, 1)
    qc.measure(0, 0)
    with pytest.raises(ValueError, match=message):
        VornBackend(noise_model=model).run(qc).result()


def test_bad_options_are_refused():
    with pytest.raises(ValueError, match="method must be one of"):
        VornBackend(method="mps")
    with pytest.raises(ValueError, match="unknown option 'shot'"):
        VornBackend().run(QuantumCircuit(1), shot=10)


# The primitives against Qiskit's references.

_theta = ParameterVector("t", 3)


def _ansatz(measure):
    qc = QuantumCircuit(
        QuantumRegister(3), *([ClassicalRegister(2, "low"), ClassicalRegister(1, "high")] if measure else [])
    )
    qc.ry(_theta[0], 0)
    qc.cx(0, 1)
    qc.rx(_theta[1], 2)
    qc.crz(_theta[2], 2, 1)
    qc.h(1)
    if measure:
        qc.measure([0, 1, 2], [0, 1, 2])
    return qc


_VALUES = np.random.default_rng(2).uniform(-math.pi, math.pi, size=(2, 3, 3))

SAMPLER_PUBS = {
    "one setting": lambda: (_ansatz(True), _VALUES[0, 0]),
    "array of settings": lambda: (_ansatz(True), _VALUES),
    "no parameters": lambda: (_bell_two_registers(),),
}


@pytest.mark.parametrize("make", SAMPLER_PUBS.values(), ids=SAMPLER_PUBS.keys())
def test_sampler_matches_the_reference_sampler(make):
    pub = make()
    ours = VornSamplerV2(seed=1).run([pub], shots=SHOTS).result()[0]
    theirs = StatevectorSampler(seed=1).run([pub], shots=SHOTS).result()[0]
    assert ours.data.shape == theirs.data.shape
    assert ours.metadata["shots"] == SHOTS
    for name in theirs.data:
        mine, reference = getattr(ours.data, name), getattr(theirs.data, name)
        assert mine.num_bits == reference.num_bits and mine.num_shots == SHOTS
        for index in np.ndindex(*theirs.data.shape):
            assert _tv(mine.get_counts(index), reference.get_counts(index)) < TV_BOUND, (name, index)


_H = SparsePauliOp.from_list([("ZZI", 1.0), ("XIX", -0.5), ("IYZ", 0.25)])
ESTIMATOR_PUBS = {
    "one observable, one setting": lambda: (_ansatz(False), _H, _VALUES[0, 0]),
    "observables broadcast against settings": lambda: (
        _ansatz(False),
        [[_H], [SparsePauliOp("XXY")]],
        _VALUES[0],
    ),
    "several observables, no parameters": lambda: (
        _bell_two_registers().remove_final_measurements(inplace=False),
        [SparsePauliOp("ZZI"), SparsePauliOp("IXX"), SparsePauliOp.from_list([("III", 2.0), ("ZII", 1.0)])],
    ),
}


@pytest.mark.parametrize("make", ESTIMATOR_PUBS.values(), ids=ESTIMATOR_PUBS.keys())
def test_estimator_matches_the_reference_exactly(make):
    pub = make()
    ours = VornEstimatorV2().run([pub]).result()[0]
    theirs = StatevectorEstimator().run([pub]).result()[0]
    assert ours.data.evs.shape == theirs.data.evs.shape
    np.testing.assert_allclose(ours.data.evs, theirs.data.evs, atol=1e-10)
    assert not ours.data.stds.any()


def test_estimator_precision_samples_within_its_standard_error():
    pub = ESTIMATOR_PUBS["observables broadcast against settings"]()
    exact = StatevectorEstimator().run([pub]).result()[0].data.evs
    result = VornEstimatorV2(seed=4).run([pub], precision=0.02).result()[0]
    assert result.metadata["target_precision"] == 0.02
    assert (result.data.stds > 0).all() and (result.data.stds < 0.05).all()
    assert (np.abs(result.data.evs - exact) < 5 * result.data.stds).all()
    assert (result.data.evs != exact).any()


def test_missing_qiskit_is_named(monkeypatch):
    monkeypatch.setitem(sys.modules, "qiskit", None)
    monkeypatch.delitem(sys.modules, "vorn.qiskit", raising=False)
    with pytest.raises(ImportError, match="vorn.qiskit needs Qiskit: pip install qiskit"):
        import vorn.qiskit  # noqa: F401


def test_frames_method_draws_a_noisy_clifford_circuits_distribution_past_63_qubits():
    backend = VornBackend(method="frames")
    assert backend.num_qubits > 63
    model = aer_noise.NoiseModel()
    model.add_all_qubit_quantum_error(aer_noise.depolarizing_error(0.05, 1), ["h"])
    model.add_all_qubit_quantum_error(aer_noise.pauli_error([("X", 0.1), ("Y", 0.05), ("I", 0.85)]), ["s"])
    qc = QuantumCircuit(4, 4)
    qc.h(0)
    qc.s(0)
    qc.cx(0, 1)
    qc.h(2)
    qc.cx(2, 3)
    qc.measure(range(4), range(4))
    result = backend.run(qc, shots=SHOTS, seed_simulator=5, noise_model=model).result()
    theirs = AerSimulator(noise_model=model).run(qc, shots=SHOTS, seed_simulator=5).result().get_counts()
    assert result.results[0].metadata["method"] == "frames"
    assert _tv(result.get_counts(), theirs) < TV_BOUND
    wide = QuantumCircuit(80)
    wide.h(0)
    for q in range(79):
        wide.cx(q, q + 1)
    wide.measure_all()
    counts = backend.run(transpile(wide, backend), shots=300, seed_simulator=1).result().get_counts()
    assert set(counts) == {"0" * 80, "1" * 80}


def test_precision_option_reaches_the_simulation():
    """precision='single' runs the state vector in single precision: a bad value fails the job with
    simulate's message, and the counts are those of vorn.counts in single precision at the job's
    seed (the draws of double precision too, unless one falls within rounding of a boundary)."""
    qc = _qft_and_unknown_gates()
    with pytest.raises(ValueError, match=r"^precision must be 'double' or 'single'$"):
        VornBackend(precision="half").run(qc).result()
    single = VornBackend(precision="single", seed_simulator=11).run(qc, shots=SHOTS).result().get_counts()
    double = VornBackend(seed_simulator=11).run(qc, shots=SHOTS).result().get_counts()
    assert VornBackend().options.precision == "double"
    circuit = vorn.from_qiskit(qc)
    expected = vorn.counts(circuit, SHOTS, seed=11, fusion="wide", precision="single")
    assert {key.replace(" ", ""): n for key, n in single.items()} == expected
    assert single == double
