# Generated from the built module by scripts/stubs.sh; do not edit.
"""
Vorn: a quantum computing library
"""

from __future__ import annotations
import collections.abc
import numpy
import numpy.typing
import typing

__all__: list[str] = [
    "AngleExpr",
    "Channel",
    "Circuit",
    "CompiledCircuit",
    "DistributedState",
    "Instruction",
    "NoiseModel",
    "Parameter",
    "ParameterVector",
    "ProbeRun",
    "ReadoutError",
    "Simulation",
    "State",
    "chosen_method",
    "compile",
    "counts",
    "counts_sweep",
    "expval",
    "expval_sweep",
    "from_qasm",
    "gate_catalog",
    "gate_matrix",
    "is_clifford",
    "measure",
    "num_threads",
    "run",
    "run_with_probes",
    "sample",
    "set_num_threads",
    "simulate",
    "to_qasm",
    "vjp",
    "with_noise",
]

class State:
    """
    A quantum state vector of 2^n complex amplitudes.
    """
    @staticmethod
    def from_numpy(array: typing.Any) -> State:
        """
        A new state holding a copy of the given amplitudes: a 1-D NumPy array or sequence of complex numbers whose length is a power of two (amplitude i belongs to the basis state in which qubit q is 1 exactly when bit q of i is). The amplitudes are taken as given, without normalising them; None, NaN and infinite entries are refused (ValueError).
        """
    def __buffer__(self, flags):
        """
        Return a buffer object that exposes the underlying memory of the object.
        """
    def __copy__(self) -> State: ...
    def __deepcopy__(self, memo: dict) -> State: ...
    def __getitem__(self, index: typing.SupportsInt | typing.SupportsIndex) -> complex: ...
    def __getstate__(self) -> tuple[int, bytes]: ...
    def __len__(self) -> int: ...
    def __release_buffer__(self, buffer):
        """
        Release the buffer object that exposes the underlying memory of the object.
        """
    def __repr__(self) -> str: ...
    def __setstate__(self, arg0: typing.Any) -> None: ...
    def __str__(self) -> str: ...
    def evolve(self, circuit: Circuit) -> State:
        """
        Run the circuit starting from this state rather than from |0...0>, and return the resulting state; this state is left unchanged. The state must hold 2^n amplitudes for the circuit's n qubits.
        """
    def print(self) -> str:
        """
        Render the amplitudes as a list of basis states in Dirac notation.
        """
    def probabilities(self) -> numpy.typing.NDArray[numpy.float64]:
        """
        The Born-rule probability |a|^2 of every amplitude, as a new float64 array in index order.
        """
    @property
    def n_qubits(self) -> int:
        """
        The number of qubits n of the 2^n amplitudes.
        """
    @property
    def precision(self) -> str:
        """
        The element type of the amplitudes: 'double' (complex128, the default of every call) or 'single' (complex64, from a call made with precision='single').
        """

class Circuit:
    """
    A quantum circuit (a DAG of gates).
    """

    __hash__: typing.ClassVar[None] = None
    max_nesting_depth: typing.ClassVar[int] = 256
    def __bool__(self) -> bool: ...
    def __copy__(self) -> Circuit: ...
    def __deepcopy__(self, memo: dict) -> Circuit: ...
    def __eq__(self, other: typing.Any) -> typing.Any:
        """
        Equal by value: the same qubit count, classical register, measurements_collapse and records (kinds, qubits, labels, classical bits, angles bit for bit, block sub-circuits by value). The circuits' names are not compared, as Qiskit does not compare them. Circuits are unhashable, since they change as gates are added.
        """
    def __getitem__(self, index: typing.SupportsInt | typing.SupportsIndex) -> Instruction:
        """
        The record at this position, counting from the end for a negative index.
        """
    def __getstate__(self) -> bytes: ...
    def __init__(self, n_qubits: typing.SupportsInt | typing.SupportsIndex, name: str = "") -> None: ...
    def __iter__(self) -> collections.abc.Iterator[Instruction]: ...
    def __len__(self) -> int:
        """
        The number of top-level records (a block counts as one).
        """
    def __repr__(self) -> str: ...
    def __setstate__(self, arg0: typing.Any) -> None: ...
    def __str__(self) -> str: ...
    def append(
        self,
        sub: Circuit,
        qubits: collections.abc.Sequence[typing.SupportsInt | typing.SupportsIndex],
        name: str = "",
    ) -> None:
        """
        Append a sub-circuit as a single composite block.
        """
    def assign(self, values: typing.Any) -> Circuit:
        """
        assign(values) -> Circuit

        A copy with parameters replaced by numbers. `values` is a dict keyed by Parameter or by name (the parameters not given stay free), or a sequence of numbers in `parameters` order (one per parameter). Blocks are bound too; the circuit itself is left as it is.
        """
    @typing.overload
    def barrier(self, label: str = "") -> None:
        """
        Add a barrier across all qubits.
        """
    @typing.overload
    def barrier(
        self, qubits: collections.abc.Sequence[typing.SupportsInt | typing.SupportsIndex], label: str = ""
    ) -> None:
        """
        Add a barrier across a subset of qubits.
        """
    def c3sqrtx(
        self,
        control1: typing.SupportsInt | typing.SupportsIndex,
        control2: typing.SupportsInt | typing.SupportsIndex,
        control3: typing.SupportsInt | typing.SupportsIndex,
        target: typing.SupportsInt | typing.SupportsIndex,
    ) -> None:
        """
        Apply a square-root-of-X gate with three controls.
        """
    def c3x(
        self,
        control1: typing.SupportsInt | typing.SupportsIndex,
        control2: typing.SupportsInt | typing.SupportsIndex,
        control3: typing.SupportsInt | typing.SupportsIndex,
        target: typing.SupportsInt | typing.SupportsIndex,
    ) -> None:
        """
        Apply an X gate with three controls.
        """
    def c4x(
        self,
        control1: typing.SupportsInt | typing.SupportsIndex,
        control2: typing.SupportsInt | typing.SupportsIndex,
        control3: typing.SupportsInt | typing.SupportsIndex,
        control4: typing.SupportsInt | typing.SupportsIndex,
        target: typing.SupportsInt | typing.SupportsIndex,
    ) -> None:
        """
        Apply an X gate with four controls.
        """
    def ccx(
        self,
        control1: typing.SupportsInt | typing.SupportsIndex,
        control2: typing.SupportsInt | typing.SupportsIndex,
        target: typing.SupportsInt | typing.SupportsIndex,
    ) -> None:
        """
        Apply a Toffoli (CCX) gate: flip the target when both controls are 1.
        """
    def ch(
        self,
        control: typing.SupportsInt | typing.SupportsIndex,
        target: typing.SupportsInt | typing.SupportsIndex,
    ) -> None:
        """
        Apply a controlled-Hadamard gate.
        """
    def compose(
        self,
        other: Circuit,
        qubits: typing.Any | None = None,
        clbits: typing.Any | None = None,
        front: bool = False,
        inplace: bool = False,
    ) -> Circuit | None:
        """
        The circuit followed by ``other`` (a Circuit of at most as many qubits), as Qiskit's compose: ``other``'s qubit i lands on ``qubits[i]`` (default: qubit i), and its classical bit i on ``clbits[i]`` (default: bit i; the register grows as needed). With ``front=True``, ``other`` comes first. Returns the new circuit, or, with ``inplace=True``, changes this one and returns None. The result keeps this circuit's name, and means its measurements where they stand when either circuit does (measurements_collapse). Both maps may be any iterable of indices.
        """
    def conditioned(
        self,
        clbits: collections.abc.Sequence[typing.SupportsInt | typing.SupportsIndex],
        value: typing.SupportsInt | typing.SupportsIndex,
        operation: Circuit,
        qubits: collections.abc.Sequence[typing.SupportsInt | typing.SupportsIndex] | None = None,
        name: str = "",
    ) -> None:
        """
        Apply `operation` (a Circuit) only when the classical bits `clbits` hold `value` (bit i of value is compared with clbits[i]), as read in the shot so far. With `qubits`, the whole operation becomes one conditioned record placed on those qubits (like append); without, the operation has this circuit's width and each of its records becomes a conditioned record of its own, on its own qubits. Measurements inside write this circuit's classical bits. A circuit with a conditioned operation is simulated shot by shot.
        """
    def copy(self, name: str | None = None) -> Circuit:
        """
        A copy of the circuit (records, classical register and measurements_collapse), under ``name`` when one is given. The copy shares nothing that can change: later changes to either circuit do not reach the other.
        """
    def count_ops(self) -> dict[str, int]:
        """
        How many top-level records of each kind the circuit holds: a dict from kind name ('h', 'cx', 'measure', 'block', ...) to count, most frequent first, as Qiskit's count_ops gives. A block counts once, as 'block'; ``p`` gates count as 'u', the record they make.
        """
    def cp(
        self,
        a: typing.SupportsInt | typing.SupportsIndex,
        b: typing.SupportsInt | typing.SupportsIndex,
        lam: typing.SupportsFloat | typing.SupportsIndex,
    ) -> None:
        """
        Apply a controlled-phase gate by angle lam.
        """
    def crx(
        self,
        control: typing.SupportsInt | typing.SupportsIndex,
        target: typing.SupportsInt | typing.SupportsIndex,
        theta: typing.SupportsFloat | typing.SupportsIndex,
    ) -> None:
        """
        Apply a controlled-Rx rotation by angle theta.
        """
    def cry(
        self,
        control: typing.SupportsInt | typing.SupportsIndex,
        target: typing.SupportsInt | typing.SupportsIndex,
        theta: typing.SupportsFloat | typing.SupportsIndex,
    ) -> None:
        """
        Apply a controlled-Ry rotation by angle theta.
        """
    def crz(
        self,
        control: typing.SupportsInt | typing.SupportsIndex,
        target: typing.SupportsInt | typing.SupportsIndex,
        theta: typing.SupportsFloat | typing.SupportsIndex,
    ) -> None:
        """
        Apply a controlled-Rz rotation by angle theta.
        """
    def cswap(
        self,
        control: typing.SupportsInt | typing.SupportsIndex,
        a: typing.SupportsInt | typing.SupportsIndex,
        b: typing.SupportsInt | typing.SupportsIndex,
    ) -> None:
        """
        Apply a Fredkin (CSwap) gate: swap a and b when the control is 1.
        """
    def csx(
        self,
        control: typing.SupportsInt | typing.SupportsIndex,
        target: typing.SupportsInt | typing.SupportsIndex,
    ) -> None:
        """
        Apply a controlled square-root-of-X gate.
        """
    def cu(
        self,
        control: typing.SupportsInt | typing.SupportsIndex,
        target: typing.SupportsInt | typing.SupportsIndex,
        theta: typing.SupportsFloat | typing.SupportsIndex,
        phi: typing.SupportsFloat | typing.SupportsIndex,
        lam: typing.SupportsFloat | typing.SupportsIndex,
    ) -> None:
        """
        Apply a controlled general unitary U(theta, phi, lambda).
        """
    def cu4(
        self,
        control: typing.SupportsInt | typing.SupportsIndex,
        target: typing.SupportsInt | typing.SupportsIndex,
        theta: typing.SupportsFloat | typing.SupportsIndex,
        phi: typing.SupportsFloat | typing.SupportsIndex,
        lam: typing.SupportsFloat | typing.SupportsIndex,
        gamma: typing.SupportsFloat | typing.SupportsIndex,
    ) -> None:
        """
        Apply a controlled exp(i gamma) U(theta, phi, lambda) (OpenQASM's four-angle cu). The qubits come first, then the angles: ``control``, ``target``, ``theta``, ``phi``, ``lam``, ``gamma`` (Qiskit puts the angles first); naming them is safest: ``c.cu4(control=0, target=1, theta=0.5, phi=0.5, lam=0.5, gamma=0.5)``.
        """
    def cx(
        self,
        control: typing.SupportsInt | typing.SupportsIndex,
        target: typing.SupportsInt | typing.SupportsIndex,
    ) -> None:
        """
        Apply a controlled-NOT gate.
        """
    def cy(
        self,
        control: typing.SupportsInt | typing.SupportsIndex,
        target: typing.SupportsInt | typing.SupportsIndex,
    ) -> None:
        """
        Apply a controlled-Y gate.
        """
    def cz(
        self, a: typing.SupportsInt | typing.SupportsIndex, b: typing.SupportsInt | typing.SupportsIndex
    ) -> None:
        """
        Apply a controlled-Z gate.
        """
    def decompose(self) -> Circuit:
        """
        Return a copy with composite blocks expanded one level.
        """
    def depth(self) -> int:
        """
        The number of layers, as Qiskit counts them: the longest chain of records that follow one another on a shared qubit or classical bit. Every gate, measurement, reset, block, conditioned operation and noise record counts one (a block as a whole, as Qiskit counts a composite instruction); barriers and probes count none.
        """
    def h(
        self,
        qubit: typing.SupportsInt
        | typing.SupportsIndex
        | collections.abc.Iterable[typing.SupportsInt | typing.SupportsIndex],
    ) -> None:
        """
        Apply a Hadamard gate.
        """
    def id(
        self,
        qubit: typing.SupportsInt
        | typing.SupportsIndex
        | collections.abc.Iterable[typing.SupportsInt | typing.SupportsIndex],
    ) -> None:
        """
        Apply an identity gate (kept as a record). ``qubit`` may also be a list or any iterable of qubits: one gate on each, in order.
        """
    def inverse(self) -> Circuit:
        """
        The circuit that undoes this one: the records in reverse order, each replaced by its exact inverse (s by sdg, t by tdg, sx by sxdg, rx(t) by rx(-t), u(t, p, l) by u(-t, -l, -p), cu4 likewise with -gamma; csx, c3sqrtx and rc3x, whose fourth power is the identity, by three of themselves; a block by a block of its sub-circuit's inverse, its label marked '_dg'). Barriers and probes stay. The circuit's name is marked '_dg' too. A measurement, reset, conditioned operation, noise record or readout error has no inverse: ValueError naming the first top-level record that holds one.
        """
    def measure(
        self,
        qubit: typing.SupportsInt | typing.SupportsIndex,
        clbit: typing.SupportsInt | typing.SupportsIndex,
    ) -> None:
        """
        Measure a qubit into a classical bit.
        """
    def measure_all(self) -> None:
        """
        Measure every qubit i into classical bit i.
        """
    def noise(self, channel: Channel, qubits: typing.Any) -> None:
        """
        Place a noise channel on qubits (an index, or a list as long as the channel's width) as an operation of its own. A circuit with noise is simulated shot by shot.
        """
    def p(
        self,
        qubit: typing.SupportsInt
        | typing.SupportsIndex
        | collections.abc.Iterable[typing.SupportsInt | typing.SupportsIndex],
        lam: typing.SupportsFloat | typing.SupportsIndex,
    ) -> None:
        """
        Apply the phase gate P(lam) = diag(1, e^(i lam)), recorded as ``u(qubit, 0, 0, lam)`` (the record the OpenQASM readers make of ``p`` and ``u1``). The qubit comes first, then the angle (Qiskit writes ``p(lam, qubit)``); naming them is safest: ``c.p(qubit=0, lam=0.5)``. ``qubit`` may also be a list or any iterable of qubits: one gate on each, in order.
        """
    def print(self) -> str:
        """
        Render the circuit as ASCII art.
        """
    def probe(self, label: str = "") -> None:
        """
        Mark a point to capture the state (see run_with_probes).
        """
    def rc3x(
        self,
        control1: typing.SupportsInt | typing.SupportsIndex,
        control2: typing.SupportsInt | typing.SupportsIndex,
        control3: typing.SupportsInt | typing.SupportsIndex,
        target: typing.SupportsInt | typing.SupportsIndex,
    ) -> None:
        """
        Apply the three-control Toffoli up to relative phases.
        """
    def rccx(
        self,
        control1: typing.SupportsInt | typing.SupportsIndex,
        control2: typing.SupportsInt | typing.SupportsIndex,
        target: typing.SupportsInt | typing.SupportsIndex,
    ) -> None:
        """
        Apply the Toffoli gate up to relative phases.
        """
    def readout_error(
        self,
        error: ReadoutError,
        qubit: typing.SupportsInt | typing.SupportsIndex,
        clbit: typing.SupportsInt | typing.SupportsIndex,
    ) -> None:
        """
        Flip classical bit `clbit`, written by a measurement of `qubit`, with the error's probability for the value it holds.
        """
    def reset(
        self,
        qubit: typing.SupportsInt
        | typing.SupportsIndex
        | collections.abc.Iterable[typing.SupportsInt | typing.SupportsIndex],
    ) -> None:
        """
        Return a qubit to |0>: measure it where it stands and flip it back when it reads 1. A circuit with a reset is simulated shot by shot. ``qubit`` may also be a list or any iterable of qubits: one reset on each, in order.
        """
    def rx(
        self,
        qubit: typing.SupportsInt
        | typing.SupportsIndex
        | collections.abc.Iterable[typing.SupportsInt | typing.SupportsIndex],
        theta: typing.SupportsFloat | typing.SupportsIndex,
    ) -> None:
        """
        Rotate about the x-axis.
        """
    def rxx(
        self,
        a: typing.SupportsInt | typing.SupportsIndex,
        b: typing.SupportsInt | typing.SupportsIndex,
        theta: typing.SupportsFloat | typing.SupportsIndex,
    ) -> None:
        """
        Apply exp(-i theta/2 XX). The qubits come first, then the angle: ``a``, ``b``, ``theta`` (Qiskit puts the angles first); naming them is safest: ``c.rxx(a=0, b=1, theta=0.5)``.
        """
    def ry(
        self,
        qubit: typing.SupportsInt
        | typing.SupportsIndex
        | collections.abc.Iterable[typing.SupportsInt | typing.SupportsIndex],
        theta: typing.SupportsFloat | typing.SupportsIndex,
    ) -> None:
        """
        Rotate about the y-axis.
        """
    def rz(
        self,
        qubit: typing.SupportsInt
        | typing.SupportsIndex
        | collections.abc.Iterable[typing.SupportsInt | typing.SupportsIndex],
        theta: typing.SupportsFloat | typing.SupportsIndex,
    ) -> None:
        """
        Rotate about the z-axis.
        """
    def rzz(
        self,
        a: typing.SupportsInt | typing.SupportsIndex,
        b: typing.SupportsInt | typing.SupportsIndex,
        theta: typing.SupportsFloat | typing.SupportsIndex,
    ) -> None:
        """
        Apply exp(-i theta/2 ZZ). The qubits come first, then the angle: ``a``, ``b``, ``theta`` (Qiskit puts the angles first); naming them is safest: ``c.rzz(a=0, b=1, theta=0.5)``.
        """
    def s(
        self,
        qubit: typing.SupportsInt
        | typing.SupportsIndex
        | collections.abc.Iterable[typing.SupportsInt | typing.SupportsIndex],
    ) -> None:
        """
        Apply an S (phase) gate.
        """
    def sdg(
        self,
        qubit: typing.SupportsInt
        | typing.SupportsIndex
        | collections.abc.Iterable[typing.SupportsInt | typing.SupportsIndex],
    ) -> None:
        """
        Apply an S-dagger gate.
        """
    def swap(
        self, a: typing.SupportsInt | typing.SupportsIndex, b: typing.SupportsInt | typing.SupportsIndex
    ) -> None:
        """
        Exchange the states of two qubits.
        """
    def sx(
        self,
        qubit: typing.SupportsInt
        | typing.SupportsIndex
        | collections.abc.Iterable[typing.SupportsInt | typing.SupportsIndex],
    ) -> None:
        """
        Apply a square-root-of-X gate. ``qubit`` may also be a list or any iterable of qubits: one gate on each, in order.
        """
    def sxdg(
        self,
        qubit: typing.SupportsInt
        | typing.SupportsIndex
        | collections.abc.Iterable[typing.SupportsInt | typing.SupportsIndex],
    ) -> None:
        """
        Apply the inverse square-root-of-X gate. ``qubit`` may also be a list or any iterable of qubits: one gate on each, in order.
        """
    def t(
        self,
        qubit: typing.SupportsInt
        | typing.SupportsIndex
        | collections.abc.Iterable[typing.SupportsInt | typing.SupportsIndex],
    ) -> None:
        """
        Apply a T gate.
        """
    def tdg(
        self,
        qubit: typing.SupportsInt
        | typing.SupportsIndex
        | collections.abc.Iterable[typing.SupportsInt | typing.SupportsIndex],
    ) -> None:
        """
        Apply a T-dagger gate.
        """
    def u(
        self,
        qubit: typing.SupportsInt
        | typing.SupportsIndex
        | collections.abc.Iterable[typing.SupportsInt | typing.SupportsIndex],
        theta: typing.SupportsFloat | typing.SupportsIndex,
        phi: typing.SupportsFloat | typing.SupportsIndex,
        lam: typing.SupportsFloat | typing.SupportsIndex,
    ) -> None:
        """
        Apply the general single-qubit gate U(theta, phi, lambda).
        """
    def x(
        self,
        qubit: typing.SupportsInt
        | typing.SupportsIndex
        | collections.abc.Iterable[typing.SupportsInt | typing.SupportsIndex],
    ) -> None:
        """
        Apply a Pauli-X gate.
        """
    def y(
        self,
        qubit: typing.SupportsInt
        | typing.SupportsIndex
        | collections.abc.Iterable[typing.SupportsInt | typing.SupportsIndex],
    ) -> None:
        """
        Apply a Pauli-Y gate.
        """
    def z(
        self,
        qubit: typing.SupportsInt
        | typing.SupportsIndex
        | collections.abc.Iterable[typing.SupportsInt | typing.SupportsIndex],
    ) -> None:
        """
        Apply a Pauli-Z gate.
        """
    @property
    def measurements_collapse(self) -> bool:
        """
        True when the circuit means its measurements where they stand (as OpenQASM does): method 'auto' then simulates it shot by shot whenever a measured qubit is used again. Circuits read with from_qasm(text, dialect='standard') have it set; built circuits start without it, so that a measurement reads the final state.
        """
    @measurements_collapse.setter
    def measurements_collapse(self, arg1: bool) -> None: ...
    @property
    def n_clbits(self) -> int: ...
    @property
    def n_qubits(self) -> int: ...
    @property
    def name(self) -> str: ...
    @property
    def nesting_depth(self) -> int:
        """
        0 without blocks, else one more than the deepest block's sub-circuit.
        """
    @property
    def num_clbits(self) -> int:
        """
        The number of classical bits: ``n_clbits`` under Qiskit's name.
        """
    @property
    def num_qubits(self) -> int:
        """
        The number of qubits: ``n_qubits`` under Qiskit's name.
        """
    @property
    def parameters(self) -> list[Parameter]:
        """
        The free parameters, in the order they first appear: record by record (a block's where the block stands), each record's angles in order, each expression's terms in order.
        """

class ProbeRun:
    """
    Result of a probed run: final state + captures.
    """
    @property
    def final(self) -> State: ...
    @property
    def probes(self) -> list[tuple[str, State]]: ...

class Channel:
    """
    A noise channel (a completely positive, trace-preserving map), made by one of the static methods. Immutable; pickles and compares by value.
    """

    __hash__: typing.ClassVar[None] = None
    @staticmethod
    def amplitude_damping(gamma: typing.SupportsFloat | typing.SupportsIndex) -> Channel:
        """
        Relaxation towards |0>: K0 = [[1, 0], [0, sqrt(1 - gamma)]], K1 = [[0, sqrt(gamma)], [0, 0]].
        """
    @staticmethod
    def bit_flip(p: typing.SupportsFloat | typing.SupportsIndex) -> Channel:
        """
        X with probability p.
        """
    @staticmethod
    def depolarizing(
        p: typing.SupportsFloat | typing.SupportsIndex,
        n_qubits: typing.SupportsInt | typing.SupportsIndex = 1,
    ) -> Channel:
        """
        rho -> (1 - p) rho + p I / 2^n on n_qubits = 1 or 2 qubits, p in [0, 1] (each Pauli string with probability p / 4^n).
        """
    @staticmethod
    def kraus(matrices: collections.abc.Iterable) -> Channel:
        """
        Any channel on 1 to 4 qubits from its Kraus matrices (square 2^n x 2^n arrays; bit j of a row or column index is the channel's qubit j); sum K^dagger K must be the identity within 1e-10.
        """
    @staticmethod
    def pauli(
        px: typing.SupportsFloat | typing.SupportsIndex,
        py: typing.SupportsFloat | typing.SupportsIndex,
        pz: typing.SupportsFloat | typing.SupportsIndex,
    ) -> Channel:
        """
        X, Y, Z with probabilities px, py, pz (sum at most 1).
        """
    @staticmethod
    def phase_damping(lam: typing.SupportsFloat | typing.SupportsIndex) -> Channel:
        """
        Loss of phase: K0 = diag(1, sqrt(1 - lam)), K1 = diag(0, sqrt(lam)).
        """
    @staticmethod
    def phase_flip(p: typing.SupportsFloat | typing.SupportsIndex) -> Channel:
        """
        Z with probability p.
        """
    def __copy__(self) -> Channel: ...
    def __deepcopy__(self, memo: dict) -> Channel: ...
    @typing.overload
    def __eq__(self, arg0: Channel) -> bool: ...
    @typing.overload
    def __eq__(self, arg0: typing.Any) -> bool: ...
    def __getstate__(self) -> tuple[int, list[float]]: ...
    def __repr__(self) -> str: ...
    def __setstate__(self, arg0: tuple) -> None: ...
    @property
    def form(self) -> str:
        """
        How it was made: 'depolarizing', 'bit_flip', 'phase_flip', 'pauli', 'amplitude_damping', 'phase_damping' or 'kraus'.
        """
    @property
    def is_pauli(self) -> bool:
        """
        True for depolarizing, bit flip, phase flip and Pauli channels.
        """
    @property
    def kraus_matrices(self) -> list[numpy.typing.NDArray[numpy.complex128]]:
        """
        The Kraus matrices as complex NumPy arrays.
        """
    @property
    def n_qubits(self) -> int:
        """
        The qubits the channel acts on.
        """
    @property
    def name(self) -> str:
        """
        Short text, as drawn in diagrams.
        """
    @property
    def parameters(self) -> list[float]:
        """
        The arguments it was made with (none for 'kraus').
        """
    @property
    def pauli_probabilities(self) -> list[float]:
        """
        The probability of each Pauli string: entry sum_j p_j 4^j, p_j in (0: I, 1: X, 2: Y, 3: Z) on the channel's qubit j. ValueError for other channels.
        """

class ReadoutError:
    """
    A classical error on measured bits: a 0 is read as 1 with probability p1_given0, a 1 as 0 with probability p0_given1.
    """

    __hash__: typing.ClassVar[None] = None
    def __copy__(self) -> ReadoutError: ...
    def __deepcopy__(self, memo: dict) -> ReadoutError: ...
    @typing.overload
    def __eq__(self, arg0: ReadoutError) -> bool: ...
    @typing.overload
    def __eq__(self, arg0: typing.Any) -> bool: ...
    def __getstate__(self) -> tuple[float, float]: ...
    def __init__(
        self,
        p1_given0: typing.SupportsFloat | typing.SupportsIndex,
        p0_given1: typing.SupportsFloat | typing.SupportsIndex,
    ) -> None: ...
    def __repr__(self) -> str: ...
    def __setstate__(self, arg0: tuple) -> None: ...
    @property
    def p0_given1(self) -> float: ...
    @property
    def p1_given0(self) -> float: ...

class NoiseModel:
    """
    Channels attached after gates and readout errors attached to measurements. For a gate, the errors added for its kind on exactly its qubits replace the all-qubit errors of its kind; several errors that apply follow the gate in the order they were added. Pass it as simulate(..., noise=model) or counts(..., noise=model), or apply it with with_noise(circuit, model).
    """

    __hash__: typing.ClassVar[None] = None
    def __copy__(self) -> NoiseModel: ...
    def __deepcopy__(self, memo: dict) -> NoiseModel: ...
    @typing.overload
    def __eq__(self, arg0: NoiseModel) -> bool: ...
    @typing.overload
    def __eq__(self, arg0: typing.Any) -> bool: ...
    def __getstate__(self) -> bytes: ...
    def __init__(self) -> None: ...
    def __repr__(self) -> str: ...
    def __setstate__(self, arg0: bytes) -> None: ...
    def add_all_qubit_error(self, channel: Channel, kinds: typing.Any) -> None:
        """
        After every gate of these kinds (a name such as 'cx', or a list of names), on any qubits. The kinds must act on as many qubits as the channel.
        """
    def add_all_qubit_readout_error(self, error: ReadoutError) -> None:
        """
        Every measurement of a qubit without an error of its own reads with this error.
        """
    def add_error(self, channel: Channel, kinds: typing.Any, qubits: typing.Any) -> None:
        """
        After every gate of these kinds acting on exactly these qubits, in this order.
        """
    def add_readout_error(self, error: ReadoutError, qubits: typing.Any) -> None:
        """
        Every measurement of each of these qubits (an index or a list) reads with this error.
        """
    @property
    def readout_rules(self) -> list[tuple[ReadoutError, int | None]]:
        """
        (readout error, qubit or None for all qubits) for every readout error in force.
        """
    @property
    def rules(self) -> list[tuple[Channel, list[str], list[int] | None]]:
        """
        (channel, kind names, qubits or None for all qubits) for every error added, in order.
        """

class Simulation:
    """
    A circuit simulated once by one back end (see simulate): draw shots, counts and expectation values from it without simulating again.
    """
    def __reduce__(self) -> tuple:
        """
        Refused with TypeError: pickle the circuit and simulate it again instead.
        """
    def __repr__(self) -> str: ...
    def counts(
        self, shots: typing.Any = 1024, seed: typing.SupportsInt | typing.SupportsIndex | None = None
    ) -> dict[str, int]:
        """
        Draw `shots` shots and count them: a dict from the register as a bit string (classical bit 0 rightmost) to its count, in ascending order of bit string. Same shots as samples(shots, seed).
        """
    @typing.overload
    def expval(self, pauli: str) -> float:
        """
        Expectation value of a Pauli string (rightmost character on qubit 0) on the simulated final state.
        """
    @typing.overload
    def expval(
        self,
        hamiltonian: collections.abc.Sequence[tuple[complex, str] | tuple[str, complex]]
        | collections.abc.Mapping[str, complex]
        | typing.Any,
    ) -> float:
        """
        Expectation value of a Hamiltonian, a list of (coefficient, Pauli string) terms. The terms may also come as (Pauli string, coefficient) pairs, as Qiskit's ``SparsePauliOp.to_list()`` gives them, as a dict ``{pauli: coefficient}``, or as a Qiskit ``SparsePauliOp``. A complex coefficient counts by its real part when its imaginary part is at most 1e-12, and is refused (ValueError) otherwise.
        """
    def probabilities(self) -> numpy.typing.NDArray[numpy.float64]:
        """
        The exact probability of every basis state (the diagonal of density_matrix), as a float64 array in index order. Density-matrix method only.
        """
    def sample(self, seed: typing.SupportsInt | typing.SupportsIndex | None = None) -> list[int]:
        """
        One shot of the classical register, the same draw as vorn.sample(circuit, seed). Pass `seed` for a reproducible result.
        """
    def samples(
        self,
        shots: typing.Any,
        seed: typing.SupportsInt | typing.SupportsIndex | None = None,
        packed: bool = False,
    ) -> numpy.typing.NDArray[numpy.uint8]:
        """
        `shots` shots as a NumPy uint8 array of shape (shots, n_clbits): row k is the k-th of successive shots drawn from one generator (with `seed`, row 0 is sample(seed)). Column b is classical bit b. With ``packed=True`` the same shots come 8 bits to a byte, shape (shots, (n_clbits + 7) // 8): bit b of a shot is bit b % 8 of byte b // 8 of its row, as ``numpy.packbits(table, axis=1, bitorder='little')`` lays it out (and Stim's bit-packed samples), an eighth of the memory. The 'frames' method draws shots 1024 at a time, each batch from one output of the generator, so its row k is not the k-th of successive sample calls.
        """
    @property
    def density_matrix(self) -> numpy.typing.NDArray[numpy.complex128]:
        """
        A copy of the final density matrix as a complex128 array of shape (2^n, 2^n), entry [r, c] = <r|rho|c> (qubit q is bit q of r and c). Only the density-matrix method keeps one; a circuit whose measurements act where they stand gives the state averaged over their outcomes.
        """
    @property
    def method(self) -> str:
        """
        The method that simulated the circuit, spelled as the ``method`` argument and chosen_method spell it: 'statevector', 'stabilizer', 'trajectory', 'density_matrix' or 'frames'. With method='auto' it is the method auto picked; with method='trajectory' on a circuit that needs no shot-by-shot run, the method that simulated it once. ``name`` is the back end's display name ('state vector' for 'statevector', 'density matrix' for 'density_matrix', 'Pauli frames' for 'frames').
        """
    @property
    def n_clbits(self) -> int:
        """
        Classical bits per shot.
        """
    @property
    def name(self) -> str:
        """
        The back end: 'state vector', 'stabilizer', 'trajectory' (shot by shot), 'density matrix' or 'Pauli frames'.
        """
    @property
    def state(self) -> State:
        """
        A copy of the final state vector (state-vector back end only; the stabilizer back end raises ValueError).
        """

class Instruction:
    """
    One record of a circuit, read-only: its kind, qubits, angles, classical bit, label and, for a block, its sub-circuit.
    """
    def __repr__(self) -> str: ...
    @property
    def angles(self) -> tuple[float | AngleExpr, ...]:
        """
        The angles as `params` gives them, with an AngleExpr in place of each angle that depends on parameters (where `params` holds only the expression's constant part).
        """
    @property
    def channel(self) -> Channel | None:
        """
        The channel of a noise record; None for every other kind.
        """
    @property
    def clbit(self) -> int:
        """
        The classical bit a measurement writes; 0 for every other kind.
        """
    @property
    def kind(self) -> str:
        """
        The lower-case kind name: 'h', 'cx', 'rz', ..., 'measure', 'barrier', 'block' or 'probe'.
        """
    @property
    def label(self) -> str:
        """
        The label of a barrier or probe, or the name of a block; empty for every other kind.
        """
    @property
    def params(self) -> tuple[float, ...]:
        """
        The angles in radians (theta, phi, lambda order); empty for kinds without angles.
        """
    @property
    def qubits(self) -> tuple[int, ...]:
        """
        The qubits acted on, controls first and target last.
        """
    @property
    def sub(self) -> Circuit | None:
        """
        A copy of a block's sub-circuit; None for every other kind.
        """

class Parameter:
    """
    A named symbol for a gate angle. Two parameters are the same symbol only if one is a copy of the other: making Parameter('theta') twice gives two symbols, which cannot meet in one circuit.
    """
    def __add__(self, arg0: typing.SupportsFloat | typing.SupportsIndex) -> AngleExpr: ...
    @typing.overload
    def __eq__(self, arg0: Parameter) -> bool: ...
    @typing.overload
    def __eq__(self, arg0: typing.Any) -> bool: ...
    def __getstate__(self) -> tuple[str, int]: ...
    def __hash__(self) -> int: ...
    def __init__(self, name: str) -> None: ...
    def __mul__(self, arg0: typing.SupportsFloat | typing.SupportsIndex) -> AngleExpr: ...
    def __neg__(self) -> AngleExpr: ...
    def __pos__(self) -> AngleExpr: ...
    def __radd__(self, arg0: typing.SupportsFloat | typing.SupportsIndex) -> AngleExpr: ...
    def __repr__(self) -> str: ...
    def __rmul__(self, arg0: typing.SupportsFloat | typing.SupportsIndex) -> AngleExpr: ...
    def __rsub__(self, arg0: typing.SupportsFloat | typing.SupportsIndex) -> AngleExpr: ...
    def __setstate__(self, arg0: tuple) -> None: ...
    def __str__(self) -> str: ...
    def __sub__(self, arg0: typing.SupportsFloat | typing.SupportsIndex) -> AngleExpr: ...
    def __truediv__(self, arg0: typing.SupportsFloat | typing.SupportsIndex) -> AngleExpr: ...
    @property
    def name(self) -> str: ...

class ParameterVector:
    """
    ParameterVector(name, length): parameters named name[0], name[1], ...
    """
    @typing.overload
    def __getitem__(self, arg0: typing.SupportsInt | typing.SupportsIndex) -> Parameter: ...
    @typing.overload
    def __getitem__(self, arg0: slice) -> list[Parameter]: ...
    def __init__(self, name: str, length: typing.SupportsInt | typing.SupportsIndex) -> None: ...
    def __iter__(self) -> collections.abc.Iterator: ...
    def __len__(self) -> int: ...
    def __repr__(self) -> str: ...
    @property
    def name(self) -> str: ...
    @property
    def params(self) -> list[Parameter]:
        """
        The parameters, in order.
        """

class AngleExpr:
    """
    An affine expression of parameters, constant + sum of coefficient * parameter, kept as written until the circuit is bound.
    """
    def __add__(self, arg0: typing.SupportsFloat | typing.SupportsIndex) -> AngleExpr: ...
    @typing.overload
    def __eq__(self, arg0: AngleExpr) -> bool: ...
    @typing.overload
    def __eq__(self, arg0: typing.Any) -> bool: ...
    def __float__(self) -> float: ...
    def __getstate__(self) -> tuple[float, list]: ...
    def __hash__(self) -> int: ...
    def __init__(self, value: typing.SupportsFloat | typing.SupportsIndex = 0.0) -> None:
        """
        The expression of a number, a Parameter, or a copy of an AngleExpr.
        """
    def __mul__(self, arg0: typing.SupportsFloat | typing.SupportsIndex) -> AngleExpr: ...
    def __neg__(self) -> AngleExpr: ...
    def __pos__(self) -> AngleExpr: ...
    def __radd__(self, arg0: typing.SupportsFloat | typing.SupportsIndex) -> AngleExpr: ...
    def __repr__(self) -> str: ...
    def __rmul__(self, arg0: typing.SupportsFloat | typing.SupportsIndex) -> AngleExpr: ...
    def __rsub__(self, arg0: typing.SupportsFloat | typing.SupportsIndex) -> AngleExpr: ...
    def __setstate__(self, arg0: tuple) -> None: ...
    def __str__(self) -> str: ...
    def __sub__(self, arg0: typing.SupportsFloat | typing.SupportsIndex) -> AngleExpr: ...
    def __truediv__(self, arg0: typing.SupportsFloat | typing.SupportsIndex) -> AngleExpr: ...
    def is_constant(self) -> bool: ...
    @property
    def constant(self) -> float: ...
    @property
    def parameters(self) -> list[Parameter]: ...
    @property
    def terms(self) -> list[tuple[Parameter, float]]:
        """
        (parameter, coefficient) pairs, in the order their parameters first appeared.
        """

class DistributedState:
    """
    A state vector split over the processes of an MPI communicator (run, simulate with comm=): process r holds the amplitudes whose top index bits spell r. Every process calls its methods in the same order.
    """
    def counts(
        self, shots: typing.Any = 1024, seed: typing.SupportsInt | typing.SupportsIndex | None = None
    ) -> dict[str, int]:
        """
        `shots` shots counted by register, as counts() of the single-process state vector with the same seed; the draws are made on process 0 and shared.
        """
    @typing.overload
    def expval(self, pauli: str) -> float:
        """
        Expectation value of a Pauli string, the single-process value to the last bit.
        """
    @typing.overload
    def expval(
        self,
        hamiltonian: collections.abc.Sequence[tuple[complex, str] | tuple[str, complex]]
        | collections.abc.Mapping[str, complex]
        | typing.Any,
    ) -> float:
        """
        Expectation value of a Hamiltonian (a list of (coefficient, Pauli) terms).
        """
    def gather(self, root: typing.SupportsInt | typing.SupportsIndex = 0) -> State | None:
        """
        The whole state on process `root` (None on the others).
        """
    @property
    def first_index(self) -> int:
        """
        The index in the whole state of local[0].
        """
    @property
    def local(self) -> numpy.ndarray:
        """
        This process's amplitudes, a read-only NumPy view (complex128, or complex64 for a run made with precision='single'): indices first_index .. first_index + len(local) - 1 of the whole state.
        """
    @property
    def n_qubits(self) -> int:
        """
        Qubits of the whole state.
        """
    @property
    def precision(self) -> str:
        """
        'double' or 'single' (complex64 amplitudes, from a call made with precision='single').
        """
    @property
    def probes(self) -> list[tuple[str, DistributedState]]:
        """
        (label, DistributedState) for every probe, in circuit order, each holding this process's slice of the single-process probe's state (gather one to read it whole); empty unless simulate was called with probes=True.
        """
    @property
    def processes(self) -> int:
        """
        The number of processes.
        """
    @property
    def rank(self) -> int:
        """
        This process's number.
        """
    @property
    def stats(self) -> dict:
        """
        The run's traffic, the same on every process: 'exchanges' (index-bit swaps, each half the slice to and from one partner), 'bytes_per_process' sent in them, 'lower_bound_exchanges' (each global qubit a gate mixes leaves its index bit and comes back), 'fewest_exchanges' (the fewest any schedule of swaps can make for these passes), 'overlapped_exchanges' (those whose next pass ran chunk by chunk as the chunks arrived), 'passes' over the state, and 'replicated' (a state under 2^16 amplitudes per process is computed whole on every process).
        """

class CompiledCircuit:
    """
    A parameterised circuit lowered once (vorn.compile); run, expval and counts take values for its parameters and give what the bound circuit gives, bit for bit, at the precision it was compiled with.
    """
    def counts(
        self,
        shots: typing.Any = 1024,
        values: typing.Any = None,
        seed: typing.SupportsInt | typing.SupportsIndex | None = None,
    ) -> dict[str, int]:
        """
        counts(shots=1024, values=None, seed=None) -> dict: `shots` shots of the circuit at `values` (None for a circuit without parameters), drawn from its state vector: the same dict as vorn.counts(circuit.assign(values), shots, seed, method='statevector', fusion=..., precision=...).
        """
    def expval(self, observable: typing.Any, values: typing.Any) -> float:
        """
        expval(observable, values) -> float: <H> at `values`; `observable` is a Pauli string or a Hamiltonian. Summed in double from the state of run(values), whatever the precision.
        """
    def gradient(self, observable: typing.Any, values: typing.Any) -> numpy.typing.NDArray[numpy.float64]:
        """
        gradient(observable, values) -> numpy.ndarray: d<observable>/d(parameter) at `values` by the adjoint method, as vorn.gradient gives it. For a circuit compiled in double precision (a single-precision one is refused with ValueError).
        """
    def run(self, values: typing.Any) -> State:
        """
        run(values) -> State: the final state at `values` (a dict by Parameter or name, or a sequence in `parameters` order), as vorn.simulate(circuit.assign(values), 'statevector', fusion, precision=precision).state gives it (in double precision: vorn.run(circuit.assign(values), fusion)).
        """
    @property
    def n_qubits(self) -> int: ...
    @property
    def parameters(self) -> list[Parameter]: ...
    @property
    def precision(self) -> str:
        """
        The element type of every run's state: 'double' (the default) or 'single', as given to compile.
        """

def _gradient(
    circuit: Circuit,
    observable: typing.Any,
    values: typing.Any,
    method: str = "adjoint",
    precision: str = "double",
) -> numpy.typing.NDArray[numpy.float64]:
    """
    gradient(circuit, observable, values, method='adjoint', precision='double') -> numpy.ndarray

    d<observable>/d(parameter) for every parameter of the circuit, in circuit.parameters order, at `values` (a dict by Parameter or name, or a sequence in that order). `observable` is a Pauli string or a Hamiltonian. method='adjoint' takes one forward and one backward pass holding two states; method='parameter_shift' shifts each angle on its own: the two-term rule, or the four-term rule for the rotation angle of a controlled rotation (crx, cry, crz, theta of cu and cu4). Shared parameters and affine expressions add up by the chain rule. precision='single' runs each shifted circuit's state in single precision (expectation values summed in double); the adjoint pass holds double states and refuses it. vorn.gradient adds shots= and noise= to this.
    """

def _with_shift_parameters(circuit: Circuit) -> tuple:
    """
    The circuit prepared for parameter shifts from Python (see vorn.gradient): (circuit, [(shift parameter, 'two_term' or 'four_term', [(parameter index, coefficient), ...]), ...]).
    """

def chosen_method(circuit: Circuit) -> str:
    """
    The backend 'auto' picks for this circuit: 'stabilizer' for Clifford circuits, 'statevector' otherwise.
    """

def compile(circuit: Circuit, fusion: str = "exact", precision: str = "double") -> CompiledCircuit:
    """
    compile(circuit, fusion='exact', precision='double') -> CompiledCircuit

    Lowers a circuit with free parameters once, for runs at many values without binding or lowering again. Refuses, as run does, resets, conditioned operations and noise. `precision` ('double', the default, or 'single', as for simulate) holds for every run of the compiled circuit: its states, expectation values and shots are those of simulate(circuit.assign(values), precision=precision), bit for bit.
    """

@typing.overload
def counts(
    circuit: Circuit,
    shots: typing.Any = 1024,
    seed: typing.SupportsInt | typing.SupportsIndex | None = None,
    method: str = "auto",
    fusion: str = "exact",
    noise: NoiseModel = None,
    precision: str = "double",
) -> dict[str, int]:
    """
    Simulate the circuit once and count `shots` shots: a dict from bit string (classical bit 0 rightmost) to count. The same as simulate(circuit, method, fusion, noise).counts(shots, seed). A circuit without classical bits counts every shot as the empty register ``''``: measure the qubits (``measure_all``) to count their values. `precision` as for simulate (and passed to it).
    """

@typing.overload
def counts(
    circuit: Circuit,
    shots: typing.Any = 1024,
    seed: typing.SupportsInt | typing.SupportsIndex | None = None,
    method: str = "auto",
    fusion: str = "exact",
    noise: NoiseModel = None,
    comm: typing.Any = None,
    precision: str = "double",
) -> typing.Any:
    """
    counts() with the state vector split over the processes of `comm` (see simulate): the same dict on every process, the single-process state vector's counts for the same seed (and precision).
    """

def counts_sweep(
    circuit: Circuit,
    shots: typing.Any,
    values: typing.Any,
    seed: typing.SupportsInt | typing.SupportsIndex | None = None,
    fusion: str = "exact",
    precision: str = "double",
) -> list:
    """
    counts_sweep(circuit, shots, values, seed=None, fusion='exact', precision='double') -> list[dict]

    `shots` shots at each setting of `values` (shape (settings, parameters)), drawn from the state vector: one counts dict per setting. Setting s draws with the seed that is output s of a Mersenne Twister (mt19937) seeded with `seed`, so entry s equals compile(circuit, fusion, precision).counts(shots, values[s], that seed), whatever the thread count. Settings run side by side on the worker threads without the interpreter lock.
    """

@typing.overload
def expval(state: State, pauli: str) -> float:
    """
    Expectation value <psi|P|psi> of a Pauli-string observable (e.g. "ZZ"), read right-to-left so the rightmost character acts on qubit 0. Returns a real number in [-1, 1].
    """

@typing.overload
def expval(
    state: State,
    hamiltonian: collections.abc.Sequence[tuple[complex, str] | tuple[str, complex]]
    | collections.abc.Mapping[str, complex]
    | typing.Any,
) -> float:
    """
    Expectation value <psi|H|psi> of a Hamiltonian: a list of (coefficient, Pauli) terms, e.g. [(0.5, "ZZ"), (0.3, "XI")].
    """

@typing.overload
def expval(circuit: Circuit, pauli: str, method: str = "auto") -> float:
    """
    Expectation value of a Pauli string over a circuit's final state. `method` is 'auto' (default), 'statevector', or 'stabilizer'; Clifford circuits use the stabilizer engine without forming a 2^n state vector.
    """

@typing.overload
def expval(
    circuit: Circuit,
    hamiltonian: collections.abc.Sequence[tuple[complex, str] | tuple[str, complex]]
    | collections.abc.Mapping[str, complex]
    | typing.Any,
    method: str = "auto",
) -> float:
    """
    Expectation value of a Hamiltonian over a circuit's final state (see the Pauli-string overload for `method`).
    """

def expval_sweep(
    circuit: Circuit,
    observables: typing.Any,
    values: typing.Any,
    fusion: str = "exact",
    precision: str = "double",
) -> numpy.typing.NDArray[numpy.float64]:
    """
    expval_sweep(circuit, observables, values, fusion='exact', precision='double') -> numpy.ndarray

    Expectation values at many settings in one call: `values` has shape (settings, parameters) in circuit.parameters order; `observables` is a Pauli string, a Hamiltonian, or a list of them. Returns an array of shape (settings, observables). Settings run side by side on the worker threads without the interpreter lock; the result is the same for any thread count and equals a loop of compile(circuit, fusion, precision).expval. With precision='single' each thread's state takes 8 bytes an amplitude (as the memory check counts it); the values are summed in double either way.
    """

def from_qasm(source: str, dialect: str = "vorn") -> Circuit:
    """
    Parse a subset of OpenQASM 2.0 into a Circuit.
    """

def gate_catalog() -> list:
    """
    Every gate kind, one dict each in kind order: ``name`` (the Circuit method), ``arguments`` (its
    parameter names in order: qubits first, then angles), ``n_qubits``, ``n_angles``, ``n_controls``
    (leading qubits that control the rest), ``qasm`` (the library's own OpenQASM spelling),
    ``standard_qasm`` (the standard dialect's), ``clifford`` (the stabilizer tableau applies it
    for every angle), ``diagonal`` and ``doc`` (the builder's docstring).
    """

def gate_matrix(
    name: str, angles: collections.abc.Sequence[typing.SupportsFloat | typing.SupportsIndex] = []
) -> numpy.typing.NDArray[numpy.complex128]:
    """
    The unitary a gate kind applies, as a complex128 array of shape (2^k, 2^k) for a k-qubit kind,
    with the given angles in radians (in the builder's order). Bit m of a row or column index
    stands for the builder's m-th qubit argument: the first qubit is the least significant bit, as
    qubit 0 is in a state's index.
    """

def is_clifford(circuit: Circuit) -> bool:
    """
    True if the circuit uses only Clifford gates, so the stabilizer backend can simulate it.
    """

def measure(state: State, seed: typing.SupportsInt | typing.SupportsIndex | None = None) -> int:
    """
    Sample a basis-state index from the state vector (Born rule). Pass `seed` for a reproducible result.
    """

def num_threads() -> int:
    """
    The current state-vector thread count.
    """

@typing.overload
def run(circuit: Circuit) -> State:
    """
    Simulate the circuit and return the resulting state vector.
    """

@typing.overload
def run(circuit: Circuit, fusion: str) -> State:
    """
    Simulate the circuit with a choice of gate fusion: 'exact' (the default) fuses only consecutive gates on the same qubits and fixes every result to the last bit; 'wide' gathers gates into blocks of up to four qubits and runs of diagonal gates into single passes, much faster on deep circuits, with results that agree to about 1e-12.
    """

def run_with_probes(circuit: Circuit) -> ProbeRun:
    """
    Simulate, capturing the state at each probe() (in circuit order).
    """

def sample(
    circuit: Circuit, seed: typing.SupportsInt | typing.SupportsIndex | None = None, method: str = "auto"
) -> list[int]:
    """
    Run the circuit and sample one shot of its measurements, returning the classical register. `method` is 'auto' (default), 'statevector', or 'stabilizer'. Pass `seed` for a reproducible result.
    """

def set_num_threads(threads: typing.SupportsInt | typing.SupportsIndex) -> None:
    """
    Threads the state-vector backend uses to apply each gate (0 = hardware concurrency). Defaults to 1; only large states are parallelized.
    """

@typing.overload
def simulate(
    circuit: Circuit,
    method: str = "auto",
    fusion: str = "exact",
    noise: NoiseModel = None,
    precision: str = "double",
) -> Simulation:
    """
    Simulate the circuit once and keep the result for many shots and expectation values. `method` is 'auto' (default), 'statevector', 'stabilizer', 'trajectory' (every shot simulated from the start, measurements read where they stand; a circuit where that reads the same as the final state, with no reset, condition or noise and no qubit acted on after its measurement, is simulated once as 'auto' would, and its name is then 'stabilizer' or 'state vector'), 'density_matrix' (the exact mixed state, at most 12 qubits; shots drawn from the exact distribution of the register), or 'frames' (shots of a Clifford circuit with Pauli noise drawn as Pauli frames relative to one reference shot, 1024 at a time in bit-packed words: the distribution of 'stabilizer' at a fraction of the cost; conditioned operations other than Pauli gates are refused; never picked by 'auto'); `fusion` ('exact', the default, or 'wide') is the state vector's gate fusion (see run). With `noise` (a NoiseModel), the circuit is simulated with the model's channels and readout errors, shot by shot (see with_noise). Runs without the interpreter lock; Ctrl-C interrupts it. `precision` ('double', the default, or 'single': two float32 per amplitude, half the memory and about 1e-7 accuracy per pass) is the element type of the state vectors, the final state's and the shots'; expectation values and draws are summed in double either way.
    """

@typing.overload
def simulate(
    circuit: Circuit,
    method: str = "auto",
    fusion: str = "exact",
    noise: NoiseModel = None,
    comm: typing.Any = None,
    precision: str = "double",
    probes: bool = False,
) -> typing.Any:
    """
    Simulate the circuit once with its state vector split over the processes of `comm` (an mpi4py communicator of a power of two of processes, at most 2^(n-1)), each holding 1/P of the amplitudes, and return the DistributedState: its slice, gather, counts and expectation values, each the single-process state vector's to the last bit. `method` 'auto' or 'statevector' (the state vector whatever the circuit), no noise. `precision` 'single' keeps the slices in complex64 and exchanges 8-byte amplitudes: every result is then the single-process single-precision run's to the last bit. `probes=True` also captures the state at each probe, as run_with_probes does (fusion='exact', precision='double'), in the state's `probes`: the qubits return to their own index bits before each probe, which may cost exchanges, and each capture copies the slice. Call it on every process. comm=None is the single-process simulate.
    """

def to_qasm(circuit: Circuit, dialect: str = "vorn") -> str:
    """
    Serialize a Circuit to OpenQASM 2.0.
    """

def vjp(
    circuit: Circuit,
    observables: typing.Any,
    values: typing.Any,
    cotangent: typing.Any,
    precision: str = "double",
) -> numpy.typing.NDArray[numpy.float64]:
    """
    vjp(circuit, observables, values, cotangent, precision='double') -> numpy.ndarray

    The vector-Jacobian product sum_o cotangent[o] * d<observables[o]>/d(parameters), by one adjoint pass: what an autodiff framework asks of an expectation-value layer. The pass holds double-precision states: precision='single' is refused with ValueError (any other value than 'double' or 'single' with the message of simulate).
    """

def with_noise(circuit: Circuit, model: NoiseModel) -> Circuit:
    """
    A new circuit with the model's channels after every matching gate and its readout errors after every measurement, as noise records (blocks are flattened onto the circuit's qubits).
    """

__version__: str = "0.1.0"
