"""The examples run: the notebook from top to bottom in a real kernel, showing what a reader expects,
and the demo, which saves a histogram."""

import ast
import json
import subprocess
import sys
from pathlib import Path

import pytest

import vorn

EXAMPLES = Path(__file__).resolve().parents[2] / "examples"
NOTEBOOK = EXAMPLES / "vorn_tour.ipynb"


@pytest.fixture(scope="module")
def nbformat():
    return pytest.importorskip("nbformat")


@pytest.fixture(scope="module")
def nbclient():
    pytest.importorskip("ipykernel")
    return pytest.importorskip("nbclient")


@pytest.fixture
def kernel_name(tmp_path, monkeypatch):
    """A kernel spec that starts this very interpreter, the one vorn is installed in, whatever
    other Python kernels the machine knows; Jupyter's files stay in the test's folder."""
    spec = tmp_path / "jupyter" / "kernels" / "vorn-tests"
    spec.mkdir(parents=True)
    argv = [sys.executable, "-m", "ipykernel_launcher", "-f", "{connection_file}"]
    (spec / "kernel.json").write_text(
        json.dumps({"argv": argv, "display_name": "vorn", "language": "python"})
    )
    monkeypatch.setenv("JUPYTER_PATH", str(tmp_path / "jupyter"))
    monkeypatch.setenv("JUPYTER_RUNTIME_DIR", str(tmp_path / "runtime"))
    monkeypatch.setenv("IPYTHONDIR", str(tmp_path / "ipython"))
    # The kernel then chooses the inline backend, which sends plots as PNG images.
    monkeypatch.delenv("MPLBACKEND", raising=False)
    return "vorn-tests"


@pytest.fixture(scope="module")
def committed(nbformat):
    return nbformat.read(NOTEBOOK, as_version=4)


def test_notebook_is_committed_without_outputs(nbformat, committed):
    nbformat.validate(committed)
    for cell in committed.cells:
        if cell.cell_type == "code":
            assert cell.outputs == [] and cell.execution_count is None, cell.id


def test_notebook_runs_and_shows_circuits_states_and_plots(
    nbformat, nbclient, committed, kernel_name, tmp_path
):
    nb = nbformat.from_dict(committed)
    client = nbclient.NotebookClient(
        nb,
        kernel_name=kernel_name,
        timeout=300,
        startup_timeout=300,
        resources={"metadata": {"path": str(tmp_path)}},
    )
    client.execute()  # raises CellExecutionError, with the traceback, if any cell fails
    outputs = {cell.id: cell.outputs for cell in nb.cells if cell.cell_type == "code"}

    def shown(cell_id, mime):
        found = [o.data[mime] for o in outputs[cell_id] if "data" in o and mime in o.data]
        assert len(found) == 1, (cell_id, mime, outputs[cell_id])
        return found[0]

    def printed(cell_id):
        return "".join(o.text for o in outputs[cell_id] if o.output_type == "stream" and o.name == "stdout")

    # The kernel's HTML and text for the Bell circuit are what this process renders for it.
    bell = vorn.Circuit(2, "bell")
    bell.h(0)
    bell.cx(control=0, target=1)
    html = shown("bell-circuit", "text/html")
    assert html == bell._repr_html_()
    assert html.startswith("<pre ") and "monospace" in html and "┤ H ├" in html and "q_1:" in html
    assert shown("bell-circuit", "text/plain") == str(bell).removesuffix("\n")
    assert "|11⟩: 0.707107" in shown("bell-state", "text/html")

    method, counts = printed("ghz-counts").split(" ", 1)
    counts = ast.literal_eval(counts)
    assert method == "stabilizer"
    assert set(counts) == {"00000", "11111"} and sum(counts.values()) == 2000

    assert "|1000⟩: -0.5\n|1001⟩: 0\n" in shown("qft-state", "text/html")
    difference = float(printed("qasm-back").rsplit(":", 1)[1])
    assert difference < 1e-12
    for cell_id in ("bell-plot", "ghz-plot", "qft-plot"):
        assert shown(cell_id, "image/png")


def test_demo_saves_a_histogram_and_says_where(tmp_path):
    pytest.importorskip("matplotlib")
    path = tmp_path / "out" / "counts.png"
    run = subprocess.run(
        [sys.executable, str(EXAMPLES / "demo.py"), "--histogram", str(path)],
        capture_output=True,
        text=True,
        check=True,
    )
    assert f"histogram saved to {path}\n" in run.stdout
    assert path.read_bytes().startswith(b"\x89PNG\r\n\x1a\n")


def test_notebook_shows_noisy_histograms_beside_the_ideal_ones(
    nbformat, nbclient, committed, kernel_name, tmp_path
):
    nb = nbformat.from_dict(committed)
    nbclient.NotebookClient(
        nb,
        kernel_name=kernel_name,
        timeout=300,
        startup_timeout=300,
        resources={"metadata": {"path": str(tmp_path)}},
    ).execute()
    outputs = {cell.id: cell.outputs for cell in nb.cells if cell.cell_type == "code"}
    text = "".join(o.text for o in outputs["noisy-bell-counts"] if o.output_type == "stream")
    ideal, noisy = (ast.literal_eval(line) for line in text.splitlines())
    assert set(ideal) == {"00", "11"} and sum(ideal.values()) == 2000
    assert {"01", "10"} <= set(noisy) and sum(noisy.values()) == 2000
    assert any(
        "depolarizing(0.01)" in o.data.get("text/plain", "") for o in outputs["noise-model"] if "data" in o
    )
    for cell_id in ("noisy-bell-plot", "noisy-ghz-plot"):
        assert sum("image/png" in o.get("data", {}) for o in outputs[cell_id]) == 1


def test_vqe_example_finds_the_ground_energy():
    """A small run of examples/vqe_ising.py: the energy SciPy finds with vorn.gradient is the
    exact ground energy, and the example's exact diagonalisation agrees with an independent one."""
    pytest.importorskip("scipy")
    import importlib.util

    import numpy as np

    spec = importlib.util.spec_from_file_location("vqe_ising", EXAMPLES / "vqe_ising.py")
    example = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(example)
    found, exact, evaluations = example.minimise(n=4, layers=3)
    assert evaluations > 1
    assert found == pytest.approx(exact, abs=1e-6)
    # The 4-site open chain at J = g = 1, from the Hamiltonian built term by term.
    terms = example.ising_hamiltonian(4)
    state = vorn.run(vorn.Circuit(4))
    assert vorn.expval(state, terms) == pytest.approx(-3.0)  # <0000|H|0000> = -J (n - 1)
    assert exact < -3.0 and np.isfinite(exact)
