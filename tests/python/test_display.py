"""Notebook display of circuits and states: the HTML block and IPython's text form."""

import html
import math
import re

import numpy as np
import pytest

import vorn
from vorn import display


class Printer:
    """The part of IPython's pretty printer that _repr_pretty_ uses."""

    def __init__(self):
        self.out = ""

    def text(self, s):
        self.out += s


def pre_text(markup):
    match = re.fullmatch(r'<pre style="([^"]*)">(.*)</pre>', markup, re.S)
    assert match, markup
    assert "<" not in match[2] and ">" not in match[2]
    return match[1], html.unescape(match[2])


def labelled_circuit():
    c = vorn.Circuit(2)
    c.h(0)
    c.barrier("<b & 'c'>")
    c.cx(0, 1)
    c.probe('"p"')
    c.measure_all()
    return c


def test_circuit_html_is_the_escaped_diagram_in_a_monospace_block():
    c = labelled_circuit()
    markup = c._repr_html_()
    style, text = pre_text(markup)
    assert text == str(c)
    assert "&lt;b &amp; &#x27;c&#x27;&gt;" in markup and "&quot;p&quot;" in markup
    assert "monospace" in style and "white-space: pre" in style
    # The texts of repr, str and print are untouched.
    assert repr(c) == "<vorn.Circuit n_qubits=2>"
    assert str(c) == c.print()


@pytest.mark.parametrize(
    "obj, text",
    [
        (vorn.Circuit(0), "<vorn.Circuit n_qubits=0>\n"),
        (vorn.run(vorn.Circuit(0)), "|⟩: 1\n"),
    ],
)
def test_degenerate_objects_still_show_something(obj, text):
    assert pre_text(obj._repr_html_())[1] == text


def test_pretty_text_is_the_diagram_or_listing_without_the_final_newline():
    c = labelled_circuit()
    state = vorn.run(c)
    for obj in (c, state):
        p = Printer()
        obj._repr_pretty_(p, cycle=False)
        assert p.out == str(obj).removesuffix("\n")
        p = Printer()
        obj._repr_pretty_(p, cycle=True)
        assert p.out == repr(obj)


def random_state(n, seed):
    rng = np.random.default_rng(seed)
    c = vorn.Circuit(n)
    for q in range(n):
        c.u(q, *rng.uniform(0, 2 * math.pi, 3))
    for q in range(n - 1):
        c.cx(q, q + 1)
    if n:
        c.rz(0, 0.3)
    return vorn.run(c)


def test_amplitude_lines_match_the_native_listing():
    # The shortened listing formats amplitudes in Python; it must agree with the full one.
    for n in range(4):
        state = random_state(n, seed=n)
        lines = "".join(display.dirac_line(i, state[i], len(state)) + "\n" for i in range(len(state)))
        assert lines == state.print()
    for amplitude, text in [
        (1 + 0j, "1"),
        (complex(-0.0, 0.5), "0.5i"),
        (complex(0.5, -0.0), "0.5"),
        (-1j, "-1i"),
        (2 - 1j, "2 - 1i"),
        (-0.5 - 0.25j, "-0.5 - 0.25i"),
        (1e-17 + 0j, "1e-17"),
        (0.7071067811865476 + 0.5j, "0.707107 + 0.5i"),
    ]:
        assert display.amplitude_text(amplitude) == text


@pytest.mark.parametrize("n", [5, 6, 10])
def test_large_state_shows_first_and_last_amplitudes(n):
    state = random_state(n, seed=7)
    size = len(state)
    full = state.print().splitlines()
    text = pre_text(state._repr_html_())[1]
    p = Printer()
    state._repr_pretty_(p, cycle=False)
    assert p.out + "\n" == text
    lines = text.splitlines()
    if size <= display.STATE_LINES:
        assert lines == full
        return
    half = display.STATE_LINES // 2
    assert lines[:half] == full[:half]
    assert lines[-half:] == full[-half:]
    assert lines[half] == f"⋮ {size - 2 * half} of {size} amplitudes not shown"
    assert len(lines) == display.STATE_LINES + 1


def test_wide_state_html_does_not_build_the_full_listing():
    # 2^22 amplitudes: the full listing would be about 100 MB of text.
    c = vorn.Circuit(22)
    c.x(0)
    text = pre_text(vorn.run(c)._repr_html_())[1]
    assert text.startswith("|" + "0" * 22 + "⟩: 0\n|" + "0" * 21 + "1⟩: 1\n")
    assert f"{2**22 - 32} of {2**22} amplitudes not shown" in text
    assert text.endswith("|1" + "1" * 21 + "⟩: 0\n")
