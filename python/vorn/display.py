"""How circuits and states show themselves in Jupyter and IPython.

``__repr__``, ``__str__`` and ``print`` keep their texts; the members here are what a notebook asks
for: ``_repr_html_`` (a ``<pre>`` block) and ``_repr_pretty_`` (IPython's text display). A circuit
shows its whole diagram. A state shows every amplitude up to ``STATE_LINES`` of them; a larger one
shows its first and last ``STATE_LINES // 2`` and says how many were left out, so that displaying a
25-qubit state does not build 2^25 lines.
"""

import html

import _vornpy

# Most amplitudes a state lists in full; larger states list the first and last half of this.
STATE_LINES = 32

# The box-drawing characters join up only in a monospace font whose lines are no taller than the
# glyphs: no wrapping, and a line height a little under the fonts' ascent plus descent.
_PRE_STYLE = (
    "font-family: 'DejaVu Sans Mono', Menlo, Consolas, 'Liberation Mono', 'Courier New', monospace; "
    "line-height: 1.1; white-space: pre; word-wrap: normal; overflow-x: auto; "
    "background: transparent; padding: 0.2em 0"
)


def _pre(text):
    return f'<pre style="{_PRE_STYLE}">{html.escape(text)}</pre>'


def _number(x):
    # The state listing's six-significant-digit general format.
    return format(x, "g")


def amplitude_text(amplitude):
    """An amplitude as the state listing writes it: "0.707107", "-0.5i", "0.5 - 0.25i"."""
    re, im = amplitude.real, amplitude.imag
    if im == 0:
        return _number(re)
    if re == 0:
        return _number(im) + "i"
    if im < 0:
        return f"{_number(re)} - {_number(-im)}i"
    return f"{_number(re)} + {_number(im)}i"


def _label_bits(size):
    return 0 if size <= 1 else (size - 1).bit_length()


def dirac_line(index, amplitude, size):
    """The listing line of one amplitude of a state of ``size`` amplitudes, without its newline."""
    bits = _label_bits(size)
    label = format(index, f"0{bits}b") if bits else ""
    return f"|{label}⟩: {amplitude_text(amplitude)}"


def state_text(state, limit=STATE_LINES):
    """The state listing, shortened to its first and last ``limit // 2`` lines when the state has
    more than ``limit`` amplitudes, with a line in between that says how many were left out."""
    size = len(state)
    if size <= limit:
        return state.print()
    head = limit // 2
    tail = limit - head
    lines = [dirac_line(i, state[i], size) for i in range(head)]
    lines.append(f"⋮ {size - head - tail} of {size} amplitudes not shown")
    lines += [dirac_line(i, state[i], size) for i in range(size - tail, size)]
    return "\n".join(lines) + "\n"


def _circuit_text(circuit):
    # A circuit without qubits draws as nothing; show what it is instead of an empty block.
    return circuit.print() or repr(circuit) + "\n"


def _state_text_or_repr(state):
    return state_text(state) if len(state) else repr(state) + "\n"


def _circuit_repr_html(self):
    return _pre(_circuit_text(self))


def _state_repr_html(self):
    return _pre(_state_text_or_repr(self))


def _pretty(text_of):
    def _repr_pretty_(self, p, cycle):
        # IPython ends the output with its own newline.
        p.text(repr(self) if cycle else text_of(self).removesuffix("\n"))

    return _repr_pretty_


def attach():
    """Give ``Circuit`` and ``State`` their notebook display members."""
    _vornpy.Circuit._repr_html_ = _circuit_repr_html
    _vornpy.Circuit._repr_pretty_ = _pretty(_circuit_text)
    _vornpy.State._repr_html_ = _state_repr_html
    _vornpy.State._repr_pretty_ = _pretty(_state_text_or_repr)
