"""The standard OpenQASM 2.0 dialect from Python: the keyword, the new gate builders, and the
Clifford gates of a hardware basis on the stabilizer back end. Gate matrices and states are
checked against Qiskit in test_qiskit_standard.py."""

import numpy as np
import pytest

import vorn

HEADER = 'OPENQASM 2.0;\ninclude "qelib1.inc";\n'


def _state(circuit):
    return np.array(list(vorn.run(circuit)), dtype=complex)


def test_dialect_keyword_defaults_to_the_library_text():
    text = HEADER + "qreg q[2];\nh q;\n"
    with pytest.raises(RuntimeError, match="expected indexed register, got: q"):
        vorn.from_qasm(text)
    assert vorn.from_qasm(text, dialect="standard").n_qubits == 2
    circuit = vorn.Circuit(2)
    circuit.swap(0, 1)
    assert vorn.to_qasm(circuit) == vorn.to_qasm(circuit, dialect="vorn")
    assert "gate swap q0,q1 {" in vorn.to_qasm(circuit, dialect="standard")


@pytest.mark.parametrize(
    "call", [lambda: vorn.from_qasm("", dialect="qiskit"), lambda: vorn.to_qasm(vorn.Circuit(1), "x")]
)
def test_unknown_dialect(call):
    with pytest.raises(ValueError, match="qasm: unknown dialect '.*' \\(expected 'vorn' or 'standard'\\)"):
        call()


def test_errors_name_the_line():
    with pytest.raises(RuntimeError, match="^qasm: line 4: unknown gate: foo$"):
        vorn.from_qasm(HEADER + "qreg q[1];\nfoo q[0];\n", dialect="standard")


def test_new_builders_are_the_standard_gates():
    # Each builder and its OpenQASM statement give the same state.
    calls = [
        ("id", [0], [], "id q[0];"),
        ("sx", [1], [], "sx q[1];"),
        ("sxdg", [2], [], "sxdg q[2];"),
        ("rxx", [0, 2], [0.3], "rxx(0.3) q[0],q[2];"),
        ("rzz", [2, 1], [0.7], "rzz(0.7) q[2],q[1];"),
        ("csx", [1, 0], [], "csx q[1],q[0];"),
        ("cu4", [0, 1], [0.1, 0.2, 0.3, 0.4], "cu(0.1,0.2,0.3,0.4) q[0],q[1];"),
        ("rccx", [2, 0, 1], [], "rccx q[2],q[0],q[1];"),
        ("rc3x", [3, 1, 0, 2], [], "rc3x q[3],q[1],q[0],q[2];"),
        ("c3x", [0, 1, 2, 3], [], "c3x q[0],q[1],q[2],q[3];"),
        ("c3sqrtx", [3, 2, 1, 0], [], "c3sqrtx q[3],q[2],q[1],q[0];"),
        ("c4x", [4, 0, 1, 2, 3], [], "c4x q[4],q[0],q[1],q[2],q[3];"),
    ]
    prepare = "".join(f"u({0.3 + q},{0.2 * q},{0.1}) q[{q}];\n" for q in range(5))
    for name, qubits, params, statement in calls:
        built = vorn.Circuit(5)
        for q in range(5):
            built.u(q, 0.3 + q, 0.2 * q, 0.1)
        getattr(built, name)(*qubits, *params)
        read = vorn.from_qasm(HEADER + "qreg q[5];\n" + prepare + statement, dialect="standard")
        np.testing.assert_allclose(_state(built), _state(read), atol=1e-12, err_msg=name)
        # The library's own text carries the new kinds too, and its diagram draws them.
        assert statement.split("(")[0].split(" ")[0] in vorn.to_qasm(built)
        assert len(str(built).splitlines()) == 11


def test_hardware_basis_clifford_circuit_goes_to_the_tableau():
    text = HEADER + "qreg q[3];\nsx q;\ncx q[0],q[1];\nsxdg q[1];\nid q[2];\ncx q[1],q[2];\nx q[0];\n"
    circuit = vorn.from_qasm(text, dialect="standard")
    assert vorn.is_clifford(circuit)
    assert vorn.chosen_method(circuit) == "stabilizer"
    for pauli in ["ZZI", "XXX", "YIZ", "IZY", "ZZZ"]:
        assert vorn.expval(circuit, pauli) == pytest.approx(
            vorn.expval(circuit, pauli, "statevector"), abs=1e-12
        )
    assert not vorn.is_clifford(vorn.from_qasm(HEADER + "qreg q[1];\nrz(pi/2) q[0];", dialect="standard"))


def test_standard_text_round_trips_blocks_and_measurements():
    bell = vorn.Circuit(2, "bell pair")
    bell.h(0)
    bell.cx(0, 1)
    circuit = vorn.Circuit(3)
    circuit.append(bell, [2, 0], "")
    circuit.sx(1)
    circuit.rzz(0, 1, 1.25)
    circuit.measure_all()
    text = vorn.to_qasm(circuit, dialect="standard")
    assert "gate bell_pair q0,q1 {" in text
    back = vorn.from_qasm(text, dialect="standard")
    assert back.n_clbits == 3
    np.testing.assert_allclose(_state(back), _state(circuit), atol=1e-12)
    assert vorn.to_qasm(back, dialect="standard") == text


# Scheduled circuits as Qiskit's qasm2.dumps writes them: `delay` and, for a second duration in the
# same file, `delay_<number>`, each declared opaque. Each text must read as the same circuit with
# its waits left out.
DELAY_DECLARATIONS = "opaque delay(param0) q0;\nopaque delay_140358195073168(param0) q0;\n"
DELAYS = [
    # (where, text with waits, the same text without them)
    (
        "between gates, two durations",
        "qreg q[2];\ncreg c[2];\nh q[0];\ndelay(160.0) q[0];\ndelay_140358195073168(1.e-06) q[1];\n"
        "cx q[0],q[1];\nmeasure q[0] -> c[0];\nmeasure q[1] -> c[1];\n",
        "qreg q[2];\ncreg c[2];\nh q[0];\ncx q[0],q[1];\nmeasure q[0] -> c[0];\nmeasure q[1] -> c[1];\n",
    ),
    (
        "over a whole register",
        "qreg q[3];\nx q[1];\ndelay(20) q;\nh q[2];\n",
        "qreg q[3];\nx q[1];\nh q[2];\n",
    ),
    (
        "inside a gate body",
        "qreg q[2];\ngate g a,b { h a; delay(10) a; cx a,b; }\ng q[0],q[1];\n",
        "qreg q[2];\ngate g a,b { h a; cx a,b; }\ng q[0],q[1];\n",
    ),
    (
        "after a measurement and under a condition",
        "qreg q[1];\ncreg c[1];\nx q[0];\nmeasure q[0] -> c[0];\ndelay(5) q[0];\n"
        "if (c==1) delay(5) q[0];\nif (c==1) x q[0];\n",
        "qreg q[1];\ncreg c[1];\nx q[0];\nmeasure q[0] -> c[0];\nif (c==1) x q[0];\n",
    ),
]


@pytest.mark.parametrize("where, with_waits, without", DELAYS, ids=[case[0] for case in DELAYS])
def test_delays_of_scheduled_circuits_are_waits(where, with_waits, without):
    waited = vorn.from_qasm(HEADER + DELAY_DECLARATIONS + with_waits, dialect="standard")
    plain = vorn.from_qasm(HEADER + without, dialect="standard")
    assert vorn.to_qasm(waited, dialect="standard") == vorn.to_qasm(plain, dialect="standard")
    assert (waited.n_qubits, waited.n_clbits) == (plain.n_qubits, plain.n_clbits)
    assert vorn.counts(waited, shots=200, seed=3) == vorn.counts(plain, shots=200, seed=3)


@pytest.mark.parametrize(
    "declaration, call, message",
    [
        # Only a one-qubit, one-parameter opaque delay is a wait; any other opaque gate has nothing
        # to simulate, and a wait still names its qubits correctly.
        (
            "opaque delayx(p) q0;",
            "delayx(1) q[0];",
            "line 5: opaque gate delayx has no definition to simulate",
        ),
        ("opaque delay_1a(p) q0;", "delay_1a(1) q[0];", "line 5: opaque gate delay_1a has no definition"),
        ("opaque delay q0;", "delay q[0];", "line 5: opaque gate delay has no definition to simulate"),
        ("opaque delay(p) a,b;", "delay(1) q[0],q[1];", "line 5: opaque gate delay has no definition"),
        ("opaque delay(p) q0;", "delay(1) q[2];", "line 5: .*q\\[2\\]"),
        ("opaque delay(p) q0;", "delay q[0];", "line 5: delay takes 1 parameter, got 0"),
    ],
)
def test_only_a_one_qubit_delay_is_a_wait(declaration, call, message):
    text = HEADER + declaration + "\nqreg q[2];\n" + call + "\n"
    with pytest.raises(RuntimeError, match=message):
        vorn.from_qasm(text, dialect="standard")
