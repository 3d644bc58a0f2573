"""The module surface: docstrings, parameter names, overload order and the classes without a constructor."""

import re
import subprocess
import sys
import textwrap

import pytest

import vorn

QUBIT = ["qubit"]
CT = ["control", "target"]


def overloads(func):
    """(parameter names, docstring) of each overload, in the order they are tried."""
    doc = func.__doc__
    sections = re.split(r"\n\d+\. ", doc)[1:] if "\nOverloaded function.\n" in doc else [doc]
    result = []
    for section in sections:
        signature, _, body = section.partition("\n")
        names = [name for name in re.findall(r"(\w+): ", signature) if name != "self"]
        result.append((names, body.strip("\n") or None))
    return result


# (object, [(parameter names, docstring)] per overload, in registration order)
SURFACE = [
    (vorn.State.__len__, [([], None)]),
    (vorn.State.__getitem__, [(["index"], None)]),
    (vorn.State.print, [([], "Render the amplitudes as a list of basis states in Dirac notation.")]),
    (vorn.State.__str__, [([], None)]),
    (vorn.State.__repr__, [([], None)]),
    (vorn.Circuit.__init__, [(["n_qubits", "name"], None)]),
    (vorn.Circuit.h, [(QUBIT, "Apply a Hadamard gate.")]),
    (vorn.Circuit.x, [(QUBIT, "Apply a Pauli-X gate.")]),
    (vorn.Circuit.y, [(QUBIT, "Apply a Pauli-Y gate.")]),
    (vorn.Circuit.z, [(QUBIT, "Apply a Pauli-Z gate.")]),
    (vorn.Circuit.s, [(QUBIT, "Apply an S (phase) gate.")]),
    (vorn.Circuit.sdg, [(QUBIT, "Apply an S-dagger gate.")]),
    (vorn.Circuit.t, [(QUBIT, "Apply a T gate.")]),
    (vorn.Circuit.tdg, [(QUBIT, "Apply a T-dagger gate.")]),
    (vorn.Circuit.ch, [(CT, "Apply a controlled-Hadamard gate.")]),
    (vorn.Circuit.cx, [(CT, "Apply a controlled-NOT gate.")]),
    (vorn.Circuit.cy, [(CT, "Apply a controlled-Y gate.")]),
    (vorn.Circuit.rx, [(["qubit", "theta"], "Rotate about the x-axis.")]),
    (vorn.Circuit.ry, [(["qubit", "theta"], "Rotate about the y-axis.")]),
    (vorn.Circuit.rz, [(["qubit", "theta"], "Rotate about the z-axis.")]),
    (
        vorn.Circuit.u,
        [(["qubit", "theta", "phi", "lam"], "Apply the general single-qubit gate U(theta, phi, lambda).")],
    ),
    (vorn.Circuit.cz, [(["a", "b"], "Apply a controlled-Z gate.")]),
    (vorn.Circuit.crx, [(CT + ["theta"], "Apply a controlled-Rx rotation by angle theta.")]),
    (vorn.Circuit.cry, [(CT + ["theta"], "Apply a controlled-Ry rotation by angle theta.")]),
    (vorn.Circuit.crz, [(CT + ["theta"], "Apply a controlled-Rz rotation by angle theta.")]),
    (
        vorn.Circuit.cu,
        [(CT + ["theta", "phi", "lam"], "Apply a controlled general unitary U(theta, phi, lambda).")],
    ),
    (vorn.Circuit.swap, [(["a", "b"], "Exchange the states of two qubits.")]),
    (
        vorn.Circuit.ccx,
        [
            (
                ["control1", "control2", "target"],
                "Apply a Toffoli (CCX) gate: flip the target when both controls are 1.",
            )
        ],
    ),
    (
        vorn.Circuit.cswap,
        [(["control", "a", "b"], "Apply a Fredkin (CSwap) gate: swap a and b when the control is 1.")],
    ),
    (vorn.Circuit.cp, [(["a", "b", "lam"], "Apply a controlled-phase gate by angle lam.")]),
    (
        vorn.Circuit.barrier,
        [
            (["label"], "Add a barrier across all qubits."),
            (["qubits", "label"], "Add a barrier across a subset of qubits."),
        ],
    ),
    (vorn.Circuit.measure, [(["qubit", "clbit"], "Measure a qubit into a classical bit.")]),
    (vorn.Circuit.measure_all, [([], "Measure every qubit i into classical bit i.")]),
    (vorn.Circuit.probe, [(["label"], "Mark a point to capture the state (see run_with_probes).")]),
    (vorn.Circuit.append, [(["sub", "qubits", "name"], "Append a sub-circuit as a single composite block.")]),
    (vorn.Circuit.decompose, [([], "Return a copy with composite blocks expanded one level.")]),
    (vorn.Circuit.print, [([], "Render the circuit as ASCII art.")]),
    (vorn.Circuit.__str__, [([], None)]),
    (vorn.Circuit.__repr__, [([], None)]),
    (
        vorn.run,
        [
            (["circuit"], "Simulate the circuit and return the resulting state vector."),
            (
                ["circuit", "fusion"],
                "Simulate the circuit with a choice of gate fusion: 'exact' (the default) fuses only "
                "consecutive gates on the same qubits and fixes every result to the last bit; 'wide' gathers "
                "gates into blocks of up to four qubits and runs of diagonal gates into single passes, much "
                "faster on deep circuits, with results that agree to about 1e-12.",
            ),
        ],
    ),
    (
        vorn.set_num_threads,
        [
            (
                ["threads"],
                "Threads the state-vector backend uses to apply each gate (0 = hardware concurrency). "
                "Defaults to 1; only large states are parallelized.",
            )
        ],
    ),
    (vorn.num_threads, [([], "The current state-vector thread count.")]),
    (
        vorn.expval,
        [
            (
                ["state", "pauli"],
                'Expectation value <psi|P|psi> of a Pauli-string observable (e.g. "ZZ"), read right-to-left '
                "so the rightmost character acts on qubit 0. Returns a real number in [-1, 1].",
            ),
            (
                ["state", "hamiltonian"],
                "Expectation value <psi|H|psi> of a Hamiltonian: a list of (coefficient, Pauli) terms, "
                'e.g. [(0.5, "ZZ"), (0.3, "XI")].',
            ),
            (
                ["circuit", "pauli", "method"],
                "Expectation value of a Pauli string over a circuit's final state. `method` is 'auto' "
                "(default), 'statevector', or 'stabilizer'; Clifford circuits use the stabilizer engine "
                "without forming a 2^n state vector.",
            ),
            (
                ["circuit", "hamiltonian", "method"],
                "Expectation value of a Hamiltonian over a circuit's final state (see the Pauli-string "
                "overload for `method`).",
            ),
        ],
    ),
    (
        vorn.is_clifford,
        [
            (
                ["circuit"],
                "True if the circuit uses only Clifford gates, so the stabilizer backend can simulate it.",
            )
        ],
    ),
    (
        vorn.chosen_method,
        [
            (
                ["circuit"],
                "The backend 'auto' picks for this circuit: 'stabilizer' for Clifford circuits, "
                "'statevector' otherwise.",
            )
        ],
    ),
    (
        vorn.run_with_probes,
        [(["circuit"], "Simulate, capturing the state at each probe() (in circuit order).")],
    ),
    (vorn.from_qasm, [(["source", "dialect"], "Parse a subset of OpenQASM 2.0 into a Circuit.")]),
    (vorn.to_qasm, [(["circuit", "dialect"], "Serialize a Circuit to OpenQASM 2.0.")]),
    (
        vorn.measure,
        [
            (
                ["state", "seed"],
                "Sample a basis-state index from the state vector (Born rule). "
                "Pass `seed` for a reproducible result.",
            )
        ],
    ),
    (
        vorn.sample,
        [
            (
                ["circuit", "seed", "method"],
                "Run the circuit and sample one shot of its measurements, returning the classical register. "
                "`method` is 'auto' (default), 'statevector', or 'stabilizer'. "
                "Pass `seed` for a reproducible result.",
            )
        ],
    ),
]


@pytest.mark.parametrize("func, expected", SURFACE, ids=[f.__qualname__ for f, _ in SURFACE])
def test_parameters_and_docstrings(func, expected):
    assert overloads(func) == expected


def test_module_and_class_docstrings():
    import _vornpy

    assert _vornpy.__doc__ == "Vorn: a quantum computing library"
    assert vorn.__doc__ == "Vorn: a quantum computing library"
    assert vorn.State.__doc__ == "A quantum state vector of 2^n complex amplitudes."
    assert vorn.Circuit.__doc__ == "A quantum circuit (a DAG of gates)."
    assert vorn.ProbeRun.__doc__ == "Result of a probed run: final state + captures."
    public = {"State", "Circuit", "ProbeRun", "run", "set_num_threads", "num_threads", "expval"}
    public |= {"is_clifford", "chosen_method", "run_with_probes", "from_qasm", "to_qasm", "measure", "sample"}
    assert set(vorn.__all__) == public


def test_defaults_in_signatures():
    assert "name: str = ''" in vorn.Circuit.__init__.__doc__
    assert "method: str = 'auto'" in vorn.expval.__doc__.split("\n4. ")[1]
    assert "= None, method: str = 'auto')" in vorn.sample.__doc__
    assert "= None) -> int" in vorn.measure.__doc__


@pytest.mark.parametrize("cls", [vorn.State, vorn.ProbeRun])
def test_classes_without_constructor(cls):
    with pytest.raises(TypeError) as error:
        cls()
    assert str(error.value) == f"_vornpy.{cls.__name__}: No constructor defined!"


def test_read_only_properties():
    c = vorn.Circuit(2)
    run = vorn.run_with_probes(c)
    for obj, attr in [(c, "n_qubits"), (c, "n_clbits"), (c, "name"), (run, "final"), (run, "probes")]:
        with pytest.raises(AttributeError):
            setattr(obj, attr, getattr(obj, attr))


def test_subinterpreters_are_refused():
    # Isolated sub-interpreters must not load the module; run in a child so a failure cannot
    # disturb this interpreter.
    script = textwrap.dedent(
        """
        import _interpreters
        interp = _interpreters.create()
        failure = _interpreters.run_string(interp, "import _vornpy")
        print(failure.type.__name__ if failure else "loaded")
        """
    )
    out = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, check=True)
    assert out.stdout.strip() == "ImportError"
