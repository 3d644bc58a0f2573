"""A gate angle that is NaN or infinite: the calls that promise one answer whatever the method refuse
it, naming the record; the classic single-state calls keep passing it to the state vector."""

import math
import pickle
import re
import subprocess
import sys

import numpy as np
import pytest
import vorn

BAD = "every gate angle must be a finite number"


def _top_level(c, angle):
    c.rx(1, angle)


def _one_of_three(c, angle):
    c.u(0, 0.5, angle, 0.25)


def _in_block(c, angle):
    sub = vorn.Circuit(1)
    sub.h(0)
    sub.ry(0, angle)
    c.append(sub, [1])


def _conditioned(c, angle):
    op = vorn.Circuit(1)
    op.rz(0, angle)
    c.conditioned([0], 1, op, [1])


# (name, builder, the text after "simulate: record 2 ", the gate) for a record placed after h(0),
# measure(0, 0).
CIRCUITS = [
    ("top level", _top_level, "(rx) has the non-finite angle {}", "rx"),
    ("u, one bad angle of three", _one_of_three, "(u) has the non-finite angle {}", "u"),
    ("in a block", _in_block, "(block): its ry gate has the non-finite angle {}", "ry"),
    ("conditioned", _conditioned, "(conditioned): its rz gate has the non-finite angle {}", "rz"),
]
ANGLES = [(math.nan, "nan"), (math.inf, "inf"), (-math.inf, "-inf")]


def _readout_model():
    model = vorn.NoiseModel()
    model.add_all_qubit_readout_error(vorn.ReadoutError(0.1, 0.1))
    return model


NEW_CALLS = {
    "simulate": lambda c, m: vorn.simulate(c, method=m),
    "counts": lambda c, m: vorn.counts(c, shots=5, seed=1, method=m),
    "counts, wide fusion": lambda c, m: vorn.counts(c, shots=5, seed=1, method=m, fusion="wide"),
    "pickled circuit": lambda c, m: vorn.counts(pickle.loads(pickle.dumps(c)), shots=5, seed=1, method=m),
}
METHODS = ["auto", "statevector", "stabilizer", "trajectory", "density_matrix"]


def _circuit(build, angle):
    c = vorn.Circuit(2)
    c.h(0)
    c.measure(0, 0)
    build(c, angle)
    c.measure(1, 1)
    return c


@pytest.mark.parametrize("name,build,where,gate", CIRCUITS, ids=[case[0] for case in CIRCUITS])
@pytest.mark.parametrize("angle,text", ANGLES, ids=[a[1] for a in ANGLES])
def test_new_calls_refuse_a_non_finite_angle_on_every_method(name, build, where, gate, angle, text):
    c = _circuit(build, angle)
    expected = f"simulate: record 2 {where.format(text)}; {BAD}"
    for call_name, call in NEW_CALLS.items():
        for method in METHODS:
            with pytest.raises(ValueError) as caught:
                call(c, method)
            assert str(caught.value) == expected, (call_name, method)
    # With a noise model the record is counted in the model's copy of the circuit (blocks inlined,
    # a readout error after each measurement).
    for method in METHODS:
        with pytest.raises(ValueError) as caught:
            vorn.counts(c, shots=5, seed=1, method=method, noise=_readout_model())
        message = str(caught.value)
        assert message.startswith("simulate: record ") and re.search(rf"\b{gate}\b", message), method
        assert message.endswith(f" non-finite angle {text}; {BAD}"), method


def test_a_simulation_made_with_finite_angles_is_unchanged():
    c = vorn.Circuit(1)
    c.rx(0, 1e308)
    c.u(0, 0.5, -1e308, 0.25)
    c.measure(0, 0)
    for method in METHODS[:2] + METHODS[3:]:
        assert sum(vorn.simulate(c, method=method).counts(20, seed=3).values()) == 20


def test_classic_calls_keep_passing_the_angle_through():
    c = vorn.Circuit(1)
    c.rx(0, math.nan)
    c.measure(0, 0)
    state = vorn.run(c)
    assert np.isnan(np.asarray(state)).all()
    assert vorn.chosen_method(c) == "statevector"
    assert not vorn.is_clifford(c)
    assert vorn.sample(c, seed=1) == [1]
    assert vorn.sample(c, seed=1, method="statevector") == [1]
    assert vorn.measure(state, seed=1) == 1
    assert math.isnan(vorn.expval(c, "Z"))
    assert math.isnan(vorn.expval(c, [(0.5, "Z")], method="statevector"))
    with pytest.raises(ValueError, match="stabilizer backend requires a Clifford circuit"):
        vorn.sample(c, seed=1, method="stabilizer")


# Before the refusal, this read an empty branch map in the density back end and never returned.
HANG = """
import math, vorn
c = vorn.Circuit(1)
c.rx(0, math.nan)
c.measure(0, 0)
c.readout_error(vorn.ReadoutError(0.5, 0.1), 0, 0)
c.x(0)
try:
    vorn.counts(c, shots=3, seed=1, method="density_matrix")
except ValueError as error:
    print(error)
"""


def test_density_matrix_readout_after_a_nan_angle_finishes_with_value_error():
    done = subprocess.run(
        [sys.executable, "-c", HANG], check=False, capture_output=True, text=True, timeout=60
    )
    assert done.returncode == 0, done.stderr
    assert done.stdout == f"simulate: record 0 (rx) has the non-finite angle nan; {BAD}\n"
