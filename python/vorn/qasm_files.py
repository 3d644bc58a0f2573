"""Reading OpenQASM 2.0 files: the dialect is picked from the file, and errors name the file and
the line.

``from_qasm`` reads text in the dialect it is told (the library's own by default) and keeps its
messages as they are. A file usually comes from somewhere else, so ``read_qasm_file`` looks at it
first: a file that declares ``OPENQASM 2.0``, includes ``qelib1.inc`` and holds what the library's
own reader does not take (a gate outside its subset, ``opaque``, a whole-register measurement, ...)
is read in the standard dialect, as the language defines it; any other file in the library's own
dialect.
"""

import os
import re

import _vornpy

__all__ = ["read_qasm_file"]

_COMMENT = re.compile(rb"//[^\n]*")
_HEADER = re.compile(rb"(?:^|;|\s)OPENQASM\s+2\.0\s*;")
_QELIB1 = re.compile(rb'include\s*"qelib1\.inc"\s*;')
# The own reader's refusals of what lies outside its subset, which earn the hint.
_OUTSIDE = re.compile(r"^qasm: unsupported (?:gate|construct): ")
# The standard reader's messages, and the UTF-8 check of both, carry their line already.
_STANDARD_LINE = re.compile(r"^qasm: line (\d+): ", re.DOTALL)
_HAS_LINE = re.compile(r" at line \d+")

_DIALECT_HINT = (
    " (the library's own dialect reads a subset of OpenQASM 2.0; a file written by another tool "
    "reads as the language defines it with read_qasm_file(path, dialect='standard'))"
)


def read_qasm_file(path, dialect=None):
    """Read an OpenQASM 2.0 file into a ``Circuit``.

    ``dialect`` is ``'vorn'`` (the library's own, as ``from_qasm`` reads by default),
    ``'standard'`` (OpenQASM 2.0 as the language defines it, measurements read where they stand),
    or ``None`` (the default) to pick it from the file: a file with the ``OPENQASM 2.0;`` header
    and ``include "qelib1.inc";`` that the library's own reader does not take (a gate or statement
    outside its subset, such as ``opaque`` or a measurement of a whole register) is read in the
    standard dialect, and its errors are the standard reader's; any other file is read in the
    library's own dialect. A file both dialects take is read in the library's own, which reads
    every measurement at the end unless the circuit sets ``measurements_collapse``; pass
    ``dialect='standard'`` for a file from another tool whose measurements act where they stand.

    A reader error is raised as ``from_qasm`` raises it (``RuntimeError``), its message naming the
    file and the line of the statement: ``qasm: bell.qasm, line 4: unsupported gate: foo``. An error
    of the library's own dialect about a gate or statement outside its subset adds a hint to read
    the file in the standard dialect.
    """
    path = os.fspath(path)
    with open(path, "rb") as file:
        source = file.read()
    if dialect is not None:
        return _read(path, source, dialect)
    try:
        return _vornpy.from_qasm(source, "vorn")
    except RuntimeError as error:
        if _declares_standard(source):
            return _read(path, source, "standard")
        raise RuntimeError(_located(path, source, "vorn", str(error))) from None


def _declares_standard(source):
    text = _COMMENT.sub(b"", source)
    return bool(_HEADER.search(text)) and bool(_QELIB1.search(text))


def _read(path, source, dialect):
    try:
        return _vornpy.from_qasm(source, dialect)
    except RuntimeError as error:
        raise RuntimeError(_located(path, source, dialect, str(error))) from None


def _located(path, source, dialect, message):
    """The reader's message with the file name and line put after its "qasm: " prefix."""
    name = os.path.basename(path) or path
    line = _STANDARD_LINE.match(message)
    if line:
        return f"qasm: {name}, line {line.group(1)}: {message[line.end() :]}"
    text = message.removeprefix("qasm: ")
    if _HAS_LINE.search(message):
        return f"qasm: {name}: {text}"
    where = _statement_line(source, dialect, message)
    hint = _DIALECT_HINT if dialect == "vorn" and _OUTSIDE.match(message) else ""
    if where is None:
        return f"qasm: {name}: {text}{hint}"
    return f"qasm: {name}, line {where}: {text}{hint}"


def _statement_line(source, dialect, message):
    """The line on which the statement that the reader refuses begins.

    The library's own reader names no line, and reads the text statement by statement, stopping at
    the first it refuses; so the shortest run of whole statements that it refuses with the same
    message ends with that statement. Found by bisection over the statement ends (";" and "}").
    """
    text = _COMMENT.sub(lambda m: b" " * len(m.group()), source)
    ends = [i + 1 for i, byte in enumerate(text) if byte in b";}"]
    if not ends or not _fails_alike(source[: ends[-1]], dialect, message):
        return None
    low, high = 0, len(ends) - 1  # the answer lies in [low, high]
    while low < high:
        middle = (low + high) // 2
        if _fails_alike(source[: ends[middle]], dialect, message):
            high = middle
        else:
            low = middle + 1
    start = ends[low - 1] if low > 0 else 0
    while start < ends[low] and text[start : start + 1].isspace():
        start += 1
    return source.count(b"\n", 0, start) + 1


def _fails_alike(prefix, dialect, message):
    try:
        _vornpy.from_qasm(prefix, dialect)
    except RuntimeError as error:
        return str(error) == message
    except Exception:  # noqa: BLE001 - any other refusal of a cut text is a different failure
        return False
    return False
