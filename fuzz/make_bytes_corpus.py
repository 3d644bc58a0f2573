"""Writes the seeds of circuit_bytes_fuzz into fuzz/bytes_corpus/: the bytes that pickling makes of
a few real circuits (blocks, shared and nested; conditions of both forms; noise of every form and
readout errors; a circuit read from OpenQASM). Run with the built module:
.venv/bin/python fuzz/make_bytes_corpus.py"""

import pathlib

import numpy as np

import vorn


def bell():
    c = vorn.Circuit(2, "bell")
    c.h(0)
    c.cx(0, 1)
    c.measure_all()
    return c


def nested_blocks():
    pair = bell()
    layer = vorn.Circuit(3, "layer")
    layer.append(pair, [2, 0], "")
    layer.append(pair, [0, 1], "again")
    layer.barrier([1, 2], "fence")
    c = vorn.Circuit(4, "nested")
    c.u(3, 0.1, -0.0, 1e-300)
    c.append(layer, [3, 1, 0], "mid")
    c.append(vorn.Circuit(0), [], "")
    c.probe()
    return c


def dynamic():
    flip = vorn.Circuit(1)
    flip.x(0)
    both = vorn.Circuit(2)
    both.h(1)
    both.measure(0, 2)
    c = vorn.Circuit(2, "dynamic")
    c.h(0)
    c.measure(0, 0)
    c.reset(0)
    c.conditioned([0], 1, flip, [1], "fix")
    c.conditioned([0, 1], 2, both)
    c.measurements_collapse = True
    return c


def noisy():
    c = vorn.Circuit(3, "noisy")
    c.h(0)
    c.cx(0, 1)
    c.noise(vorn.Channel.depolarizing(0.01, 2), [0, 1])
    c.noise(vorn.Channel.pauli(0.1, 0.2, 0.3), 2)
    c.noise(vorn.Channel.amplitude_damping(0.05), 1)
    c.noise(vorn.Channel.kraus([np.eye(2) * np.sqrt(0.5), np.array([[0, 1], [1, 0]]) * np.sqrt(0.5)]), 0)
    c.measure_all()
    c.readout_error(vorn.ReadoutError(0.02, 0.03), 2, 2)
    model = vorn.NoiseModel()
    model.add_all_qubit_error(vorn.Channel.phase_damping(0.1), ["h"])
    return vorn.with_noise(c, model)


def read_from_text():
    text = """OPENQASM 2.0;
include "qelib1.inc";
gate g(t) a, b { rx(t) a; cx a, b; }
qreg q[3];
creg m[3];
g(pi/3) q[0], q[2];
sx q[1];
measure q -> m;
if (m == 5) x q[1];
"""
    return vorn.from_qasm(text, dialect="standard")


def parameterised():
    theta, w = vorn.Parameter("theta"), vorn.ParameterVector("w", 2)
    layer = vorn.Circuit(2, "layer")
    layer.ry(0, w[0])
    layer.crz(0, 1, 2 * w[1] - theta)
    c = vorn.Circuit(3)
    c.rx(0, theta)
    c.u(1, theta / 2, 0.25, -w[0])
    c.append(layer, [1, 2], "layer")
    c.append(layer, [0, 1], "layer")
    c.measure_all()
    return c


def main():
    out = pathlib.Path(__file__).parent / "bytes_corpus"
    out.mkdir(exist_ok=True)
    circuits = {
        "bell": bell(),
        "nested": nested_blocks(),
        "decomposed": nested_blocks().decompose(),
        "dynamic": dynamic(),
        "noisy": noisy(),
        "standard_text": read_from_text(),
        "parameterised": parameterised(),
    }
    for name, circuit in circuits.items():
        (out / f"{name}.bin").write_bytes(circuit.__getstate__())


if __name__ == "__main__":
    main()
