"""The committed type stubs are those of the built module, name every public name of it, and ship in
the installed wheel with the py.typed marker."""

import ast
import difflib
import importlib.util
import pathlib

import pytest

import _vornpy
import vorn

ROOT = pathlib.Path(__file__).resolve().parents[2]
COMMITTED = ROOT / "python"
_spec = importlib.util.spec_from_file_location("stubs", ROOT / "scripts" / "stubs.py")
stubs = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(stubs)


def test_committed_stubs_match_the_built_module(tmp_path):
    stubs.generate(tmp_path)
    stale = []
    for name in stubs.STUBS:
        want = (tmp_path / name).read_text().splitlines(keepends=True)
        have = (COMMITTED / name).read_text().splitlines(keepends=True)
        if want != have:
            diff = difflib.unified_diff(have, want, f"python/{name} (committed)", f"{name} (built module)")
            stale.append("".join(list(diff)[:40]))
    assert not stale, (
        "the committed type stubs differ from the built module; run `bash scripts/stubs.sh` and commit "
        "python/_vornpy-stubs and python/vorn/__init__.pyi:\n" + "\n".join(stale)
    )


def _defined_names(path):
    """Names a stub defines or re-exports (an import counts only in its "import x as x" form)."""
    names = set()
    for node in ast.parse(path.read_text()).body:
        if isinstance(node, (ast.ClassDef, ast.FunctionDef)):
            names.add(node.name)
        elif isinstance(node, ast.AnnAssign):
            names.add(node.target.id)
        elif isinstance(node, ast.Assign):
            names.update(target.id for target in node.targets)
        elif isinstance(node, (ast.Import, ast.ImportFrom)):
            names.update(alias.asname for alias in node.names if alias.asname == alias.name)
    return names


@pytest.mark.parametrize(
    "module, stub", [(_vornpy, "_vornpy-stubs/__init__.pyi"), (vorn, "vorn/__init__.pyi")]
)
def test_stubs_name_every_public_name(module, stub):
    public = {name for name in dir(module) if not name.startswith("_")} | {"__version__"}
    missing = public - _defined_names(COMMITTED / stub)
    assert not missing, f"{stub} lacks {sorted(missing)}"


@pytest.mark.parametrize("name", [*stubs.STUBS, "vorn/py.typed"])
def test_installed_wheel_carries_the_stubs(name):
    site = pathlib.Path(_vornpy.__file__).parent
    assert pathlib.Path(vorn.__file__).parent == site / "vorn", "tests run against the installed wheel"
    assert (site / name).read_bytes() == (COMMITTED / name).read_bytes()
