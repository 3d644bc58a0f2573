"""Writes the type stubs of the installed module and package into a folder:

    python scripts/stubs.py FOLDER

    FOLDER/_vornpy-stubs/__init__.pyi   the native module, as a stub-only package: the form in which
                                        type checkers find stubs of a module that sits at the
                                        site-packages root, as _vornpy does
    FOLDER/vorn/__init__.pyi            the package's names, re-exported from the module and from
                                        the package's Python modules (which are typed by their
                                        sources; vorn/py.typed marks the package as typed)

`bash scripts/stubs.sh` builds the module and writes the stubs into python/, where they are committed
and from where the wheel ships them; tests/python/test_stubs.py writes them into a temporary folder
and compares. The stubs are read from the interpreter that runs this script, so that must be the one
the module is installed in (.venv/bin/python).
"""

import pathlib
import re
import subprocess
import sys
import tempfile

STUBS = ("_vornpy-stubs/__init__.pyi", "vorn/__init__.pyi")

HEADER = "# Generated from the built module by scripts/stubs.sh; do not edit.\n"

# In a stub, an imported name is part of the module only when imported as itself ("import x as x").
_IMPORT = re.compile(r"^from (?!__future__ )(\S+) import (\w+)$", re.MULTILINE)


def _reexport(text):
    return _IMPORT.sub(r"from \1 import \2 as \2", text)


# The framework plug-ins are submodules that the package does not import itself (each imports its
# framework); a session that imports one finds it among the package's names, so the stub names them.
PLUG_INS = ("cirq", "pennylane", "qiskit")


def _with_plug_ins(text):
    lines = text.splitlines(keepends=True)
    last = max(i for i, line in enumerate(lines) if line.startswith("from . import "))
    missing = [
        f"from . import {name} as {name}\n" for name in PLUG_INS if f"from . import {name} as" not in text
    ]
    return "".join(lines[: last + 1] + missing + lines[last + 1 :])


def generate(folder):
    folder = pathlib.Path(folder)
    with tempfile.TemporaryDirectory() as scratch:
        scratch = pathlib.Path(scratch)
        raw = scratch / "raw"
        # Run from the scratch folder, so that nothing in the current folder shadows the installed
        # package.
        subprocess.run(
            [sys.executable, "-m", "pybind11_stubgen", "--exit-code", "-o", str(raw), "_vornpy", "vorn"],
            cwd=scratch,
            check=True,
            stdout=subprocess.DEVNULL,
        )
        texts = {
            "_vornpy-stubs/__init__.pyi": (raw / "_vornpy.pyi").read_text(),
            "vorn/__init__.pyi": _with_plug_ins(_reexport((raw / "vorn" / "__init__.pyi").read_text())),
        }
        out = scratch / "out"
        for name, text in texts.items():
            path = out / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(HEADER + text)
        # Formatted as the repository formats Python (pyproject.toml), without reading any
        # configuration, so that the result does not depend on the folder it is written to.
        ruff = [sys.executable, "-m", "ruff", "format", "--isolated", "--line-length", "110", "--quiet"]
        subprocess.run([*ruff, str(out)], check=True)
        for name in STUBS:
            path = folder / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text((out / name).read_text())


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(f"usage: {sys.argv[0]} FOLDER")
    generate(sys.argv[1])
