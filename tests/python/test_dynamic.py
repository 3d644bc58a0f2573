"""Dynamic circuits: reset, conditioned operations and measurement where it stands, shot by shot.

Distributions are checked against Qiskit Aer (the same circuit through standard OpenQASM) with a
chi-square test at fixed seeds; certain outcomes are checked exactly.
"""

import math

import numpy as np
import pytest

import vorn
from shot_helpers import aer_counts, chi_square_p, teleport

HEAD = 'OPENQASM 2.0;\ninclude "qelib1.inc";\n'

# Circuits whose meaning needs measurement where it stands: (name, OpenQASM text).
DYNAMIC_FILES = [
    (
        "teleport",
        HEAD
        + "qreg q[3];\ncreg a[1];\ncreg b[1];\ncreg r[1];\n"
        + "u3(1.1,0.4,-0.7) q[0];\nh q[1];\ncx q[1],q[2];\ncx q[0],q[1];\nh q[0];\n"
        + "measure q[0] -> a[0];\nmeasure q[1] -> b[0];\nif(b==1) x q[2];\nif(a==1) z q[2];\n"
        + "measure q[2] -> r[0];\n",
    ),
    (
        "reuse",
        HEAD
        + "qreg q[2];\ncreg c[4];\nry(0.8) q[0];\nmeasure q[0] -> c[0];\nh q[0];\ncx q[0],q[1];\n"
        + "measure q[0] -> c[1];\nrx(1.3) q[0];\nmeasure q[0] -> c[2];\nmeasure q[1] -> c[3];\n",
    ),
    (
        "syndrome",
        HEAD
        + "qreg d[3];\nqreg anc[2];\ncreg syn[2];\ncreg out[3];\n"
        + "ry(0.9) d[0];\ncx d[0],d[1];\ncx d[0],d[2];\nrx(0.5) d[1];\n"
        + "cx d[0],anc[0];\ncx d[1],anc[0];\ncx d[1],anc[1];\ncx d[2],anc[1];\n"
        + "measure anc[0] -> syn[0];\nmeasure anc[1] -> syn[1];\n"
        + "if(syn==1) x d[0];\nif(syn==3) x d[1];\nif(syn==2) x d[2];\n"
        + "reset anc;\ncx d[0],anc[0];\ncx d[1],anc[0];\nmeasure anc[0] -> syn[0];\n"
        + "measure d -> out;\n",
    ),
    (
        "phase_estimation",
        HEAD
        + "qreg a[1];\nqreg tgt[1];\ncreg c[3];\nx tgt[0];\n"
        + "h a[0];\ncu1(4*0.7) a[0],tgt[0];\nh a[0];\nmeasure a[0] -> c[0];\nreset a[0];\n"
        + "h a[0];\ncu1(2*0.7) a[0],tgt[0];\nif(c==1) u1(-pi/2) a[0];\nh a[0];\nmeasure a[0] -> c[1];\nreset a[0];\n"
        + "h a[0];\ncu1(0.7) a[0],tgt[0];\nif(c==1) u1(-pi/4) a[0];\nif(c==2) u1(-pi/2) a[0];\n"
        + "if(c==3) u1(-3*pi/4) a[0];\nh a[0];\nmeasure a[0] -> c[2];\n",
    ),
]


@pytest.mark.parametrize("name,text", DYNAMIC_FILES, ids=[n for n, _ in DYNAMIC_FILES])
def test_counts_of_standard_files_agree_with_aer(name, text):
    circuit = vorn.from_qasm(text, dialect="standard")
    ours = vorn.counts(circuit, shots=4000, seed=7)
    theirs = aer_counts(text, 4000, 7)
    assert sum(ours.values()) == 4000
    # At a fixed seed a correct simulator passes a 0.1% test; a wrong distribution fails it by far.
    assert chi_square_p(ours, theirs) > 1e-3, (ours, theirs)


def test_built_circuit_written_out_agrees_with_aer():
    c = vorn.Circuit(3)
    c.h(0)
    c.measure(0, 0)
    c.reset(0)
    c.ry(0, 1.0)
    c.cx(0, 1)
    c.measure(1, 1)
    fix = vorn.Circuit(1)
    fix.x(0)
    c.conditioned([0, 1], 3, fix, [2])
    c.measure(2, 2)
    text = vorn.to_qasm(c, dialect="standard")
    assert chi_square_p(vorn.counts(c, shots=4000, seed=3), aer_counts(text, 4000, 3)) > 1e-3


def test_certain_outcomes_are_exact():
    c = vorn.Circuit(1)
    c.x(0)
    c.measure(0, 0)
    c.x(0)
    c.measure(0, 1)
    # Built circuits keep the deferred reading; the trajectory method reads where they stand.
    assert vorn.counts(c, shots=100, seed=1) == {"00": 100}
    assert vorn.counts(c, shots=100, seed=1, method="trajectory") == {"01": 100}
    assert vorn.sample(c, seed=1) == [0, 0]


def test_method_names():
    c = vorn.Circuit(1)
    c.reset(0)
    c.t(0)  # not Clifford: shot by shot on the state vector
    c.measure(0, 0)
    assert vorn.simulate(c, method="trajectory").name == "trajectory"
    assert vorn.simulate(c).name == "trajectory"
    assert vorn.chosen_method(c) == "trajectory"
    for call in (
        lambda: vorn.simulate(c, method="dense"),
        lambda: vorn.counts(c, shots=5, method="dense"),
    ):
        with pytest.raises(ValueError) as error:
            call()
        assert str(error.value) == (
            "method must be 'auto', 'statevector', 'stabilizer', 'trajectory', or 'density_matrix'"
        )
    # The first functions keep their three names and their message.
    with pytest.raises(ValueError) as error:
        vorn.sample(c, method="trajectory")
    assert str(error.value) == "method must be 'auto', 'statevector', or 'stabilizer'"


def test_same_seed_same_shots_at_any_thread_count():
    text = DYNAMIC_FILES[2][1]
    circuit = vorn.from_qasm(text, dialect="standard")
    before = vorn.num_threads()
    tables = []
    try:
        for threads in (1, 2, 3):
            vorn.set_num_threads(threads)
            tables.append(vorn.simulate(circuit).samples(2000, seed=5))
    finally:
        vorn.set_num_threads(before)
    assert np.array_equal(tables[0], tables[1])
    assert np.array_equal(tables[0], tables[2])


def test_records_print():
    c = vorn.Circuit(2)
    c.h(0)
    c.measure(0, 0)
    c.reset(0)
    op = vorn.Circuit(2)
    op.cx(0, 1)
    op.x(1)
    c.conditioned([0], 1, op)
    c.measurements_collapse = True
    copy = vorn.Circuit.__copy__(c) if hasattr(vorn.Circuit, "__copy__") else c
    assert copy.measurements_collapse
    assert "if(c==1) cx q[0],q[1];" in vorn.to_qasm(c)
    assert "|0>" in str(c)


def test_conditioned_arguments_are_checked():
    c = vorn.Circuit(2)
    op = vorn.Circuit(1)
    op.x(0)
    with pytest.raises(ValueError, match="vorn: condition value 2 does not fit in 1 classical bits"):
        c.conditioned([0], 2, op, [1])
    with pytest.raises(ValueError, match="vorn: conditioned without qubits expects an operation of 2 qubits"):
        c.conditioned([0], 1, op)
    with pytest.raises(IndexError, match="vorn: qubit index 4"):
        c.reset(4)
    assert "conditioned" not in vorn.to_qasm(c) and "if(" not in vorn.to_qasm(c)


def test_teleportation_of_random_states_by_the_conditional_state():
    rng = np.random.default_rng(4)
    for _ in range(3):
        theta, phi, lam = rng.uniform(-math.pi, math.pi, 3)
        c = vorn.Circuit(3)
        c.u(0, theta, phi, lam)
        teleport(c)
        c.u(2, -theta, -lam, -phi)
        c.measure(2, 2)
        counts = vorn.counts(c, shots=400, seed=9)
        assert all(key[0] == "0" for key in counts), counts
        assert len(counts) == 4


def teleport_chain(hops, prepare):
    """A state prepared on q[0] and teleported hop by hop along 2 * hops + 1 qubits."""
    n = 2 * hops + 1
    lines = [f"qreg q[{n}];"] + [f"creg m{k}[2];" for k in range(hops)] + ["creg out[1];", f"{prepare} q[0];"]
    for k in range(hops):
        src, mid, dst = 2 * k, 2 * k + 1, 2 * k + 2
        lines += [f"h q[{mid}];", f"cx q[{mid}],q[{dst}];", f"cx q[{src}],q[{mid}];", f"h q[{src}];"]
        lines += [f"measure q[{src}] -> m{k}[0];", f"measure q[{mid}] -> m{k}[1];"]
        lines += [f"if(m{k}==2) x q[{dst}];", f"if(m{k}==3) y q[{dst}];", f"if(m{k}==1) z q[{dst}];"]
    lines.append(f"measure q[{n - 1}] -> out[0];")
    return HEAD + "\n".join(lines) + "\n"


@pytest.mark.parametrize(
    "prepare, p_one",
    [("x", 1.0), ("u3(1.1,0.4,-0.7)", math.sin(0.55) ** 2), ("h", 0.5)],
)
def test_shots_hold_only_the_qubits_in_play(prepare, p_one):
    # 61 qubits: a whole state would need 2^61 amplitudes. A shot holds the few qubits a hop
    # entangles; measured ones leave, untouched ones wait as |0>.
    circuit = vorn.from_qasm(teleport_chain(30, prepare), dialect="standard")
    shots = 2000
    ones = sum(count for key, count in vorn.counts(circuit, shots=shots, seed=4).items() if key[0] == "1")
    spread = 4 * math.sqrt(shots * p_one * (1 - p_one)) + 1e-9
    assert abs(ones - shots * p_one) <= spread


def _circuit_with(add):
    c = vorn.Circuit(2)
    add(c)
    return c


def _in_block(sub):
    """The record inside a block; the register is declared by a measurement, as a block lends its
    classical bits to no one."""
    c = vorn.Circuit(2)
    c.measure(0, max(sub.n_clbits, 1) - 1)
    c.append(sub, [0, 1])
    return c


def _reset(c):
    c.x(0)
    c.reset(0)


def _conditioned(c):
    c.measure(0, 0)
    op = vorn.Circuit(1)
    op.x(0)
    c.conditioned([0], 1, op, [1])


def _channel(c):
    c.measure(0, 0)
    c.noise(vorn.Channel.amplitude_damping(0.3), 1)


def _readout(c):
    c.measure(1, 0)
    c.readout_error(vorn.ReadoutError(0.1, 0.2), 1, 0)


def _conditioned_reset(c):
    c.measure(0, 0)
    op = vorn.Circuit(1)
    op.reset(0)
    c.conditioned([0], 1, op, [1])


_NOISE = "noise (channels or readout errors)"
# (id, circuit, how the refusal names the record)
SHOT_BY_SHOT = [
    ("reset", _circuit_with(_reset), "a reset"),
    ("conditioned", _circuit_with(_conditioned), "a conditioned operation"),
    ("channel", _circuit_with(_channel), _NOISE),
    ("readout_error", _circuit_with(_readout), _NOISE),
    ("reset_in_block", _in_block(_circuit_with(_reset)), "a reset"),
    ("conditioned_in_block", _in_block(_circuit_with(_conditioned)), "a conditioned operation"),
    ("channel_in_block", _in_block(_circuit_with(_channel)), _NOISE),
    ("readout_error_in_block", _in_block(_circuit_with(_readout)), _NOISE),
    (
        "reset_in_conditioned_in_block",
        _in_block(_circuit_with(_conditioned_reset)),
        "a conditioned operation",
    ),
]

# Every call that returns or reads one final state: (id, call).
SINGLE_STATE_CALLS = [
    ("run", vorn.run),
    ("run_wide", lambda c: vorn.run(c, "wide")),
    ("run_with_probes", vorn.run_with_probes),
    ("evolve", lambda c: vorn.State.from_numpy(np.eye(4)[1]).evolve(c)),
]
EXPVAL_CALLS = [
    ("expval", lambda c: vorn.expval(c, "ZZ")),
    ("expval_statevector", lambda c: vorn.expval(c, "ZZ", method="statevector")),
    ("expval_stabilizer", lambda c: vorn.expval(c, "ZZ", method="stabilizer")),
    ("expval_hamiltonian", lambda c: vorn.expval(c, [(0.5, "ZZ")])),
    ("expval_empty_hamiltonian", lambda c: vorn.expval(c, [])),
]
_WAY = 'simulate it shot by shot (vorn.simulate(c, method="trajectory"))'


@pytest.mark.parametrize("name,circuit,what", SHOT_BY_SHOT, ids=[n for n, _, _ in SHOT_BY_SHOT])
@pytest.mark.parametrize("call", [c for _, c in SINGLE_STATE_CALLS], ids=[n for n, _ in SINGLE_STATE_CALLS])
def test_single_state_calls_refuse_what_only_shots_mean(name, circuit, what, call):
    # run of x(0); reset(0) used to return |1>, and probes skipped resets and conditions.
    expected = f"vorn: a circuit with {what} has no single final state; {_WAY}"
    with pytest.raises(ValueError) as refusal:
        call(circuit)
    assert str(refusal.value) == expected


@pytest.mark.parametrize("name,circuit,what", SHOT_BY_SHOT, ids=[n for n, _, _ in SHOT_BY_SHOT])
@pytest.mark.parametrize("call", [c for _, c in EXPVAL_CALLS], ids=[n for n, _ in EXPVAL_CALLS])
def test_circuit_expval_refuses_what_only_shots_mean(name, circuit, what, call):
    with pytest.raises(ValueError) as refusal:
        call(circuit)
    assert str(refusal.value) == (
        "expval: a circuit with a reset, a conditioned operation or noise has no single final state; "
        + _WAY
        + " and use the counts of its shots, or take the exact value of a circuit of at most 12 qubits "
        'from vorn.simulate(c, method="density_matrix")'
    )


@pytest.mark.parametrize("name,circuit,what", SHOT_BY_SHOT, ids=[n for n, _, _ in SHOT_BY_SHOT])
def test_shots_still_simulate_what_only_shots_mean(name, circuit, what):
    assert sum(vorn.counts(circuit, shots=50, seed=2).values()) == 50
    assert len(vorn.sample(circuit, seed=2)) == circuit.n_clbits
    assert vorn.simulate(circuit, method="trajectory").samples(5, seed=2).shape == (5, circuit.n_clbits)
    assert abs(vorn.simulate(circuit, method="density_matrix").expval("ZZ")) <= 1.0


# Files from other tools often begin by resetting every qubit. On a register that starts in |0>
# such a reset changes nothing, and it does not make the file dynamic: the file is simulated once,
# by the back end Auto picks for the rest, with the distribution of the same records simulated shot
# by shot (as a circuit built here, which keeps every reset it is given, is).
@pytest.mark.parametrize(
    "body, method, name",
    [
        ("ry(1.1) q[0];\ncx q[0],q[1];\nh q[2];\nt q[2];\nh q[2];\n", "statevector", "state vector"),
        ("h q[0];\ncx q[0],q[1];\nh q[2];\ns q[2];\n", "stabilizer", "stabilizer"),
    ],
)
def test_leading_resets_of_a_file_leave_it_simulated_once(body, method, name):
    text = HEAD + "qreg q[3];\ncreg c[3];\nreset q[0];\nreset q[1];\nreset q[0];\nreset q[2];\n" + body
    text += "measure q -> c;\n"
    file = vorn.from_qasm(text, dialect="standard")
    assert vorn.chosen_method(file) == method
    for chosen in ("auto", "trajectory"):
        assert vorn.simulate(file, method=chosen).name == name
    assert not vorn.is_clifford(file)  # the rule of is_clifford reads every record's kind
    built = vorn.from_qasm(text, dialect="standard")
    built.measurements_collapse = False
    assert vorn.simulate(built).name == ("trajectory" if method == "statevector" else "stabilizer")
    assert vorn.simulate(built).samples(1, seed=1).shape == (1, 3)
    ours = vorn.counts(file, shots=4000, seed=5)
    shot_by_shot = vorn.counts(built, shots=4000, seed=6)
    assert chi_square_p(ours, shot_by_shot) > 1e-3, (ours, shot_by_shot)
    exact = vorn.simulate(file, method="density_matrix")
    assert chi_square_p(ours, exact.counts(4000, seed=7)) > 1e-3

    # A reset after anything acted on its qubit is kept.
    late = vorn.from_qasm(
        HEAD + "qreg q[1];\ncreg c[1];\nh q[0];\nreset q[0];\nmeasure q -> c;\n", "standard"
    )
    assert vorn.simulate(late).name == "stabilizer"
    assert vorn.counts(late, shots=50, seed=1) == {"0": 50}
    with pytest.raises(ValueError, match="no single final state"):
        vorn.simulate(late).expval("Z")
