"""The ``vorn-gate-table`` directive: the table of gates, generated at build time from the installed
module's catalog (``vorn.gate_catalog()``, ``vorn.gate_matrix()``), so it lists every kind the
library has, each builder's arguments in their order, and the matrix the library applies.

A gate with angles is shown by its formula, written below. Each formula is checked against the
library's own matrix at several angles when the docs are built; a formula that disagrees fails the
build, and a new kind with angles and no formula here is a warning (an error under ``-W``).
"""

import cmath
import math

import numpy as np
from docutils import nodes
from docutils.statemachine import StringList
from sphinx.errors import ExtensionError
from sphinx.util import logging
from sphinx.util.docutils import SphinxDirective

import vorn

LOGGER = logging.getLogger(__name__)


def _rx(t):
    c, s = math.cos(t / 2), math.sin(t / 2)
    return np.array([[c, -1j * s], [-1j * s, c]])


def _ry(t):
    c, s = math.cos(t / 2), math.sin(t / 2)
    return np.array([[c, -s], [s, c]])


def _rz(t):
    return np.diag([cmath.exp(-0.5j * t), cmath.exp(0.5j * t)])


def _u(t, p, lam):
    c, s = math.cos(t / 2), math.sin(t / 2)
    return np.array([[c, -cmath.exp(1j * lam) * s], [cmath.exp(1j * p) * s, cmath.exp(1j * (p + lam)) * c]])


def _phase(lam):
    return np.diag([1, cmath.exp(1j * lam)])


def _rxx(t):
    c, s = math.cos(t / 2), math.sin(t / 2)
    return c * np.eye(4) - 1j * s * np.fliplr(np.eye(4))


def _rzz(t):
    e = cmath.exp(-0.5j * t)
    return np.diag([e, e.conjugate(), e.conjugate(), e])


# LaTeX of the 2x2 matrices above, in the builder's angle names.
_C = r"\cos\tfrac{\theta}{2}"
_S = r"\sin\tfrac{\theta}{2}"
RX = rf"\begin{{pmatrix}} {_C} & -i{_S} \\ -i{_S} & {_C} \end{{pmatrix}}"
RY = rf"\begin{{pmatrix}} {_C} & -{_S} \\ {_S} & {_C} \end{{pmatrix}}"
RZ = r"\begin{pmatrix} e^{-i\theta/2} & 0 \\ 0 & e^{i\theta/2} \end{pmatrix}"
U = (
    rf"\begin{{pmatrix}} {_C} & -e^{{i\lambda}}{_S} \\ "
    rf"e^{{i\phi}}{_S} & e^{{i(\phi+\lambda)}}{_C} \end{{pmatrix}}"
)

# kind -> (the full matrix, or for a controlled kind its target block, from the angles; its LaTeX).
FORMULAS = {
    "rx": (_rx, RX),
    "ry": (_ry, RY),
    "rz": (_rz, RZ),
    "u": (_u, U),
    "crx": (_rx, RX),
    "cry": (_ry, RY),
    "crz": (_rz, RZ),
    "cu": (_u, U),
    "cp": (_phase, r"\begin{pmatrix} 1 & 0 \\ 0 & e^{i\lambda} \end{pmatrix}"),
    "cu4": (lambda t, p, lam, g: cmath.exp(1j * g) * _u(t, p, lam), r"e^{i\gamma}" + U),
    "rxx": (
        _rxx,
        rf"\begin{{pmatrix}} {_C} & 0 & 0 & -i{_S} \\ 0 & {_C} & -i{_S} & 0 \\ "
        rf"0 & -i{_S} & {_C} & 0 \\ -i{_S} & 0 & 0 & {_C} \end{{pmatrix}}",
    ),
    "rzz": (
        _rzz,
        r"\operatorname{diag}(e^{-i\theta/2}, e^{i\theta/2}, e^{i\theta/2}, e^{-i\theta/2})",
    ),
}

_R = 1 / math.sqrt(2)


def _real_text(x):
    """A real number of a gate matrix as LaTeX: 0, 1, 1/2, 1/sqrt2 with a sign, else decimals."""
    for value, text in ((1.0, "1"), (0.5, r"\tfrac{1}{2}"), (_R, r"\tfrac{1}{\sqrt{2}}")):
        if abs(abs(x) - value) < 1e-12:
            return ("-" if x < 0 else "") + text
    return f"{x:.6g}"


def _number_text(z):
    re, im = (0.0 if abs(part) < 1e-12 else part for part in (z.real, z.imag))
    if im == 0:
        return _real_text(re)
    if re == 0:
        text = _real_text(im)
        return text[:-1] + "i" if text in ("1", "-1") else text + "i"
    if abs(abs(re) - abs(im)) < 1e-12 and abs(abs(re) - _R) < 1e-12:
        angle = round(math.degrees(cmath.phase(z)) / 45)
        return {1: r"e^{i\pi/4}", 3: r"e^{3i\pi/4}", -1: r"e^{-i\pi/4}", -3: r"e^{-3i\pi/4}"}[angle]
    if abs(abs(re) - abs(im)) < 1e-12 and abs(abs(re) - 0.5) < 1e-12:
        return r"\tfrac{" + ("-" if re < 0 else "") + "1" + ("+" if im > 0 else "-") + "i}{2}"
    return f"{re:.6g}{im:+.6g}i"


def _latex(matrix):
    rows = [" & ".join(_number_text(z) for z in row) for row in matrix]
    return r"\begin{pmatrix} " + r" \\ ".join(rows) + r" \end{pmatrix}"


def _controlled(target, n_controls):
    """The full matrix of a target block under leading controls (the low bits of an index)."""
    k = n_controls + round(math.log2(target.shape[0]))
    full = np.eye(2**k, dtype=complex)
    mask = (1 << n_controls) - 1
    on = [i for i in range(2**k) if i & mask == mask]
    full[np.ix_(on, on)] = target
    return full


def _target_block(matrix, n_controls):
    mask = (1 << n_controls) - 1
    on = [i for i in range(matrix.shape[0]) if i & mask == mask]
    return matrix[np.ix_(on, on)]


def _check_formula(gate):
    """The formula's matrix against the library's at a few angles; raises on any difference."""
    function, _ = FORMULAS[gate["name"]]
    rng = np.random.default_rng(7)
    for _ in range(4):
        angles = list(rng.uniform(-2 * math.pi, 2 * math.pi, gate["n_angles"]))
        expected = function(*angles)
        if gate["n_controls"]:
            expected = _controlled(expected, gate["n_controls"])
        actual = vorn.gate_matrix(gate["name"], angles)
        if not np.allclose(actual, expected, atol=1e-12):
            raise ExtensionError(
                f"the gate table's formula for {gate['name']} differs from vorn.gate_matrix at {angles}"
            )


def _matrix_text(gate):
    """The matrix cell: a formula, a target block under its controls, or the entries off the identity."""
    name, n_controls = gate["name"], gate["n_controls"]
    prefix = ""
    if n_controls:
        prefix = f"controlled on the first {n_controls} qubits: " if n_controls > 1 else "controlled: "
    if name in FORMULAS:
        _check_formula(gate)
        return prefix + f":math:`{FORMULAS[name][1]}`"
    if gate["n_angles"]:
        LOGGER.warning("the gate table has no formula for %s: add one to docs/_ext/vorn_gate_table.py", name)
        return "(see ``vorn.gate_matrix``)"
    matrix = vorn.gate_matrix(name)
    if n_controls:
        matrix = _target_block(matrix, n_controls)
    if matrix.shape[0] <= 4:
        return prefix + f":math:`{_latex(matrix)}`"
    # Larger matrices: the identity but for a few entries.
    differ = [
        (r, c)
        for r in range(matrix.shape[0])
        for c in range(matrix.shape[1])
        if abs(matrix[r, c] - (1 if r == c else 0)) > 1e-12
    ]
    entries = ", ".join(f":math:`U_{{{r},{c}}} = {_number_text(matrix[r, c])}`" for r, c in differ)
    return prefix + "the identity except " + entries


class GateTable(SphinxDirective):
    has_content = False

    def run(self):
        lines = [
            ".. list-table::",
            "   :header-rows: 1",
            "   :widths: 28 8 14 8 42",
            "",
            "   * - Builder (arguments in order)",
            "     - Qubits",
            "     - OpenQASM (own / standard)",
            "     - Clifford",
            "     - Matrix",
        ]
        for gate in vorn.gate_catalog():
            signature = f"``{gate['name']}({', '.join(gate['arguments'])})``"
            qasm = f"``{gate['qasm']}``" + (
                "" if gate["standard_qasm"] == gate["qasm"] else f" / ``{gate['standard_qasm']}``"
            )
            lines += [
                f"   * - {signature}",
                f"     - {gate['n_qubits']}",
                f"     - {qasm}",
                f"     - {'yes' if gate['clifford'] else ''}",
                f"     - {_matrix_text(gate)}",
            ]
        container = nodes.container()
        self.state.nested_parse(
            StringList(lines, source="vorn.gate_catalog()"), self.content_offset, container
        )
        return container.children


def setup(app):
    app.add_directive("vorn-gate-table", GateTable)
    return {"parallel_read_safe": True, "parallel_write_safe": True}
