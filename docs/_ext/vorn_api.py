"""The ``vorn-api`` directive: the API reference of the installed package, by topic.

Each name is documented by autodoc from the module's own docstrings, shown as they are; where the
reference has more to say, a note follows the entry rather than a changed docstring. Classes list
every member, and any public name of ``vorn`` that no topic lists lands under "Other names", so a
new function or method appears here without an edit.
"""

import inspect
import re
import types

from docutils import nodes
from docutils.statemachine import StringList
from sphinx.util.docutils import SphinxDirective

import vorn

# (topic, introduction, names in the order shown)
TOPICS = [
    ("Circuits", "Build circuits gate by gate and read their records.", ["Circuit", "Instruction"]),
    (
        "Simulating",
        "Run a circuit to its final state, draw shots and counts, and compute expectation values.",
        [
            "run",
            "sample",
            "counts",
            "simulate",
            "Simulation",
            "DistributedState",
            "expval",
            "is_clifford",
            "chosen_method",
            "run_with_probes",
            "ProbeRun",
            "set_num_threads",
            "num_threads",
        ],
    ),
    (
        "Parameters and gradients",
        "Symbolic angles, binding, running one circuit at many settings, and exact gradients.",
        [
            "Parameter",
            "ParameterVector",
            "AngleExpr",
            "compile",
            "CompiledCircuit",
            "expval_sweep",
            "counts_sweep",
            "gradient",
            "vjp",
        ],
    ),
    ("States", "Final states and their amplitudes.", ["State", "measure"]),
    (
        "Noise",
        "Channels, readout errors and noise models.",
        ["Channel", "ReadoutError", "NoiseModel", "with_noise"],
    ),
    ("OpenQASM 2.0", "Text in the library's own dialect and in the standard one.", ["from_qasm", "to_qasm"]),
    (
        "Gate catalog",
        "What every builder takes and applies; the :doc:`gates` page is generated from it.",
        ["gate_catalog", "gate_matrix"],
    ),
    (
        "Qiskit",
        "Conversions to and from Qiskit (installed separately).",
        ["from_qiskit", "to_qiskit", "to_aer_noise_model"],
    ),
    ("Plotting", "Bar charts with matplotlib (installed separately).", ["plot_counts", "plot_probabilities"]),
    (
        "Linking from C++",
        "Where an installed wheel keeps the headers and the CMake and pkg-config files.",
        ["get_include", "get_cmake_dir", "get_pkgconfig_dir"],
    ),
]

# What the reference adds after a name's own docstring.
NOTES = {
    "Circuit": (
        "Gate builders take their qubits first, then their angles: ``c.rx(0, 0.5)`` rotates qubit 0 by "
        "0.5 radians, and ``c.rx(qubit=0, theta=0.5)`` says the same by keyword. An integer is accepted "
        "where an angle is expected, so ``c.rx(1, 0)`` (an angle first, as some other libraries order "
        "it) rotates qubit 1 by 0 radians: the :doc:`gates` lists every builder's arguments in order."
    ),
    "sample": (
        "The circuit is simulated once per call; for many shots use :func:`vorn.counts` or "
        ":meth:`vorn.Simulation.samples`, which simulate once and draw every shot from that one result."
    ),
    "expval": "A Pauli string's rightmost character acts on qubit 0.",
    "from_qasm": (
        "Files written by other tools (Qiskit's ``qasm2.dumps``, hardware-basis circuits) are read with "
        '``dialect="standard"``: see :doc:`../guide/openqasm`.'
    ),
    "Simulation": (
        "A simulation is not pickled or copied (``TypeError``): pickle the circuit, which keeps every "
        "record exactly, and simulate it again where it is needed."
    ),
}


def _public_names():
    return sorted(
        name
        for name in dir(vorn)
        if not name.startswith("_") and not isinstance(getattr(vorn, name), types.ModuleType)
    )


def _entry(name):
    obj = getattr(vorn, name)
    if inspect.isclass(obj):
        lines = [f".. autoclass:: vorn.{name}", "   :members:", "   :undoc-members:"]
        special = [m for m in ("__len__", "__getitem__", "__iter__", "__eq__", "__array__") if m in vars(obj)]
        if special:
            lines.append(f"   :special-members: {', '.join(special)}")
    elif callable(obj):
        lines = [f".. autofunction:: vorn.{name}"]
    else:
        lines = [f".. autodata:: vorn.{name}", "   :no-value:"]
    lines.append("")
    if name in NOTES:
        lines += [".. note::", "", "   " + NOTES[name], ""]
    return lines


class ApiReference(SphinxDirective):
    has_content = False

    def run(self):
        listed = set()
        lines = []
        for title, introduction, names in TOPICS:
            lines += [title, "-" * len(title), "", introduction, ""]
            for name in names:
                if hasattr(vorn, name):
                    listed.add(name)
                    lines += _entry(name)
        others = [name for name in _public_names() if name not in listed]
        if others:
            lines += ["Other names", "-----------", ""]
            for name in others:
                lines += _entry(name)
        container = nodes.container()
        self.state.nested_parse(
            StringList(lines, source="vorn-api"), self.content_offset, container, match_titles=True
        )
        return container.children


def _plain_bars(app, what, name, obj, options, lines):
    """The module's docstrings are plain text, where a bar is a bar (a ket, |0>); in
    reStructuredText one before a word would open a substitution. Shown as written, not changed."""
    for i, line in enumerate(lines):
        if not line.lstrip().startswith(("|", "+")):
            lines[i] = re.sub(r"\|(?=\S)", r"\\|", line)


def setup(app):
    app.add_directive("vorn-api", ApiReference)
    app.connect("autodoc-process-docstring", _plain_bars)
    return {"parallel_read_safe": True, "parallel_write_safe": True}
