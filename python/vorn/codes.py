"""Memory experiments of two error-correcting codes, as circuits to sample with ``method="frames"``.

``repetition_code(distance, rounds, noise)`` and ``rotated_surface_code(distance, rounds, noise)``
build a memory experiment in the Z basis: every qubit starts in |0>, ``rounds`` rounds of syndrome
extraction measure every stabilizer through its measure qubit (measured, then reset), and the data
qubits are measured at the end. With ``noise`` p > 0 the noise sits where hardware puts it and where
generated QEC benchmark circuits commonly place it: a depolarizing channel after every one- and
two-qubit gate (on the qubits the gate acts on) and on every data qubit at the start of each round,
which applies a Pauli error with probability p (each of the 3, or on two qubits 15, non-identity
Pauli strings with p/3 or p/15), and a bit flip of probability p before every measurement and after
every reset.

Each function returns a ``MemoryExperiment``: the circuit (``.circuit()``), and the measurement
indices of its detectors (parities of measurements that are 0 in every shot without noise) and of
its logical observable. Measurement k writes classical bit k, so a detector is a parity of columns of
the shot table::

    exp = vorn.codes.rotated_surface_code(distance=5, rounds=5, noise=1e-3)
    shots = vorn.simulate(exp.circuit(), method="frames").samples(100_000)
    flips = exp.detector_values(shots)  # (shots, detectors) of 0/1

``operations`` lists the circuit as layers (name, qubits or pairs, probability), so that another
simulator can be handed the very same circuit (see ``bench/frames_vs_stim.py``).
"""

from dataclasses import dataclass, field

__all__ = ["MemoryExperiment", "repetition_code", "rotated_surface_code"]


@dataclass
class MemoryExperiment:
    """A memory experiment: its layers of operations, its qubit and measurement counts, its
    detectors and its logical observable (lists of measurement indices)."""

    n_qubits: int
    operations: list = field(default_factory=list)
    n_measurements: int = 0
    detectors: list = field(default_factory=list)
    observable: list = field(default_factory=list)

    def circuit(self):
        """The experiment as a ``vorn.Circuit``: measurement k writes classical bit k."""
        import vorn

        c = vorn.Circuit(self.n_qubits)
        bit = 0
        for name, targets, p in self.operations:
            if name == "H":
                c.h(list(targets))
            elif name == "S":
                c.s(list(targets))
            elif name == "CX":
                for a, b in targets:
                    c.cx(a, b)
            elif name == "R":
                c.reset(list(targets))
            elif name == "M":
                for q in targets:
                    c.measure(q, bit)
                    bit += 1
            elif name == "DEPOLARIZE1":
                # vorn.Channel.depolarizing(r) draws each of the 4^n strings, the identity
                # included, with probability r / 4^n: r = 4p/3 (16p/15) leaves p to the others.
                channel = vorn.Channel.depolarizing(p * 4 / 3, 1)
                for q in targets:
                    c.noise(channel, [q])
            elif name == "DEPOLARIZE2":
                channel = vorn.Channel.depolarizing(p * 16 / 15, 2)
                for a, b in targets:
                    c.noise(channel, [a, b])
            elif name == "X_ERROR":
                channel = vorn.Channel.bit_flip(p)
                for q in targets:
                    c.noise(channel, [q])
            else:  # pragma: no cover - the builders below emit only the names above
                raise ValueError(f"unknown operation {name!r}")
        return c

    def detector_values(self, shots):
        """The detectors' values in each shot of a (shots, n_measurements) 0/1 table, as a
        (shots, detectors) uint8 array."""
        import numpy as np

        shots = np.asarray(shots, dtype=np.uint8)
        out = np.zeros((shots.shape[0], len(self.detectors)), dtype=np.uint8)
        for i, detector in enumerate(self.detectors):
            out[:, i] = np.bitwise_xor.reduce(shots[:, list(detector)], axis=1)
        return out


class _Builder:
    """Emits layers with their noise and numbers the measurements."""

    def __init__(self, n_qubits, noise):
        self.exp = MemoryExperiment(n_qubits)
        self.noise = noise

    def _add(self, name, targets, p=0.0):
        if targets:
            self.exp.operations.append((name, tuple(targets), p))

    def reset(self, qubits):
        self._add("R", qubits)
        if self.noise:
            self._add("X_ERROR", qubits, self.noise)

    def h(self, qubits):
        self._add("H", qubits)
        if self.noise:
            self._add("DEPOLARIZE1", qubits, self.noise)

    def cx(self, pairs):
        self._add("CX", pairs)
        if self.noise:
            self._add("DEPOLARIZE2", pairs, self.noise)

    def idle(self, qubits):
        if self.noise:
            self._add("DEPOLARIZE1", qubits, self.noise)

    def measure(self, qubits):
        """Measures the qubits in order; returns their measurement indices."""
        if self.noise:
            self._add("X_ERROR", qubits, self.noise)
        self._add("M", qubits)
        first = self.exp.n_measurements
        self.exp.n_measurements += len(qubits)
        return {q: first + i for i, q in enumerate(qubits)}


def _memory(n_qubits, data, checks, layers, x_checks, rounds, noise, z_support, logical):
    """The rounds of a Z-basis memory experiment: `checks` measure qubits, `layers` the CX pairs of
    one round layer by layer, `x_checks` the measure qubits of X stabilizers (wrapped in H);
    `z_support[a]` the data qubits of Z check a; `logical` the data qubits of the observable."""
    if rounds < 1:
        raise ValueError(f"rounds must be at least 1, got {rounds}")
    b = _Builder(n_qubits, noise)
    b.reset(list(range(n_qubits)))
    previous = None
    z_checks = [a for a in checks if a not in set(x_checks)]
    for r in range(rounds):
        b.idle(data)
        b.h(x_checks)
        for layer in layers:
            b.cx(layer)
        b.h(x_checks)
        index = b.measure(checks)
        if previous is None:
            b.exp.detectors += [(index[a],) for a in z_checks]
        else:
            b.exp.detectors += [(previous[a], index[a]) for a in checks]
        previous = index
        if r + 1 < rounds:
            b.reset(checks)
    final = b.measure(data)
    for a in z_checks:
        b.exp.detectors.append(tuple([previous[a]] + [final[q] for q in z_support[a]]))
    b.exp.observable = [final[q] for q in logical]
    return b.exp


def repetition_code(distance, rounds, noise=0.0):
    """A distance-`distance` repetition code storing |0...0>: data qubits 0..d-1, measure qubit
    d + i checks Z_i Z_(i+1). 2d - 1 qubits; (d - 1) * rounds + d measurements."""
    if distance < 2:
        raise ValueError(f"distance must be at least 2, got {distance}")
    d = distance
    data = list(range(d))
    checks = [d + i for i in range(d - 1)]
    layers = [[(i, d + i) for i in range(d - 1)], [(i + 1, d + i) for i in range(d - 1)]]
    support = {d + i: [i, i + 1] for i in range(d - 1)}
    return _memory(2 * d - 1, data, checks, layers, [], rounds, noise, support, [0])


def rotated_surface_code(distance, rounds, noise=0.0):
    """A distance-`distance` rotated surface code storing logical |0>: d^2 data qubits and d^2 - 1
    measure qubits (2d^2 - 1 qubits: 1,249 at d = 25), each stabilizer measured once per round
    through four layers of CX in the orders that keep the X and Z checks compatible."""
    if distance < 2:
        raise ValueError(f"distance must be at least 2, got {distance}")
    d = distance
    data_at = [(x, y) for y in range(1, 2 * d, 2) for x in range(1, 2 * d, 2)]
    checks_at = []
    for y in range(0, 2 * d + 1, 2):
        for x in range(0, 2 * d + 1, 2):
            is_x = (x // 2 + y // 2) % 2 == 0
            on_x_edge = y in (0, 2 * d) and 0 < x < 2 * d
            on_z_edge = x in (0, 2 * d) and 0 < y < 2 * d
            interior = 0 < x < 2 * d and 0 < y < 2 * d
            if interior or (is_x and on_x_edge) or (not is_x and on_z_edge):
                checks_at.append((x, y, is_x))
    index = {p: i for i, p in enumerate(data_at)}
    checks = [len(data_at) + i for i in range(len(checks_at))]
    x_checks = [a for a, (_, _, is_x) in zip(checks, checks_at) if is_x]
    # The X checks visit their corners in a Z, the Z checks in an N: every pair of an X and a Z
    # check that share two data qubits then touches them in orders that commute.
    x_order = [(1, 1), (1, -1), (-1, 1), (-1, -1)]
    z_order = [(1, 1), (-1, 1), (1, -1), (-1, -1)]
    layers = []
    for k in range(4):
        layer = []
        for a, (x, y, is_x) in zip(checks, checks_at):
            dx, dy = (x_order if is_x else z_order)[k]
            q = index.get((x + dx, y + dy))
            if q is not None:
                layer.append((a, q) if is_x else (q, a))
        layers.append(layer)
    support = {
        a: [index[(x + dx, y + dy)] for dx, dy in z_order if (x + dx, y + dy) in index]
        for a, (x, y, is_x) in zip(checks, checks_at)
        if not is_x
    }
    logical = [index[(x, 1)] for x in range(1, 2 * d, 2)]
    return _memory(
        len(data_at) + len(checks),
        list(range(len(data_at))),
        checks,
        layers,
        x_checks,
        rounds,
        noise,
        support,
        logical,
    )
