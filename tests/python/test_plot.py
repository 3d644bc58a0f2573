"""Bar charts of counts and probabilities."""

import subprocess
import sys

import pytest

import vorn

matplotlib = pytest.importorskip("matplotlib")
matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402


@pytest.fixture(autouse=True)
def close_figures():
    yield
    plt.close("all")


def bars(ax):
    return [t.get_text() for t in ax.get_xticklabels()], [p.get_height() for p in ax.patches]


def note(ax):
    return [t.get_text() for t in ax.texts if "not shown" in t.get_text()]


COUNTS = {"110": 12, "001": 40, "000": 7, "111": 40, "010": 1}


@pytest.mark.parametrize(
    "kwargs, labels, heights, left_out",
    [
        ({}, ["000", "001", "010", "110", "111"], [7, 40, 1, 12, 40], []),
        ({"sort": "value"}, ["001", "111", "110", "000", "010"], [40, 40, 12, 7, 1], []),
        # The two most frequent, still in bit-string order; a tie goes to the smaller string.
        ({"top_k": 2}, ["001", "111"], [40, 40], ["3 other outcomes not shown"]),
        ({"top_k": 1}, ["001"], [40], ["4 other outcomes not shown"]),
        ({"top_k": 3, "sort": "value"}, ["001", "111", "110"], [40, 40, 12], ["2 other outcomes not shown"]),
        ({"top_k": 4}, ["000", "001", "110", "111"], [7, 40, 12, 40], ["1 other outcome not shown"]),
        ({"top_k": 99}, ["000", "001", "010", "110", "111"], [7, 40, 1, 12, 40], []),
        ({"normalize": True}, ["000", "001", "010", "110", "111"], [0.07, 0.4, 0.01, 0.12, 0.4], []),
    ],
)
def test_plot_counts(kwargs, labels, heights, left_out):
    ax = vorn.plot_counts(COUNTS, **kwargs)
    assert bars(ax) == (labels, pytest.approx(heights))
    assert note(ax) == left_out
    assert ax.get_ylabel() == ("Share of shots" if kwargs.get("normalize") else "Count")


def test_plot_counts_draws_on_the_given_axes_and_keeps_the_input():
    _, (left, right) = plt.subplots(1, 2)
    counts = dict(COUNTS)
    assert vorn.plot_counts(counts, ax=right, top_k=2, title="shots") is right
    assert bars(right)[0] == ["001", "111"] and right.get_title() == "shots"
    assert not left.patches
    assert counts == COUNTS


@pytest.mark.parametrize(
    "counts, labels",
    [
        ({5: 1, 0: 2, 2: 3}, ["000", "010", "101"]),  # integer keys as wide as the largest
        ({"10": 1, "1": 2, "0": 3, "00": 4}, ["0", "1", "00", "10"]),  # shorter strings first
        ({}, []),
    ],
)
def test_plot_counts_outcome_labels(counts, labels):
    assert bars(vorn.plot_counts(counts))[0] == labels


@pytest.mark.parametrize(
    "call, error, text",
    [
        (lambda: vorn.plot_counts(COUNTS, top_k=0), ValueError, "top_k"),
        (lambda: vorn.plot_counts(COUNTS, top_k=-1), ValueError, "top_k"),
        (lambda: vorn.plot_counts(COUNTS, top_k=1.5), ValueError, "top_k"),
        (lambda: vorn.plot_counts(COUNTS, top_k=True), ValueError, "top_k"),
        (lambda: vorn.plot_counts(COUNTS, sort="count"), ValueError, "sort"),
        (lambda: vorn.plot_counts({"0": 1, "1": -1}), ValueError, "negative"),
        (lambda: vorn.plot_counts({3: 1, "11": 2}), ValueError, "same outcome"),
        (lambda: vorn.plot_counts({-1: 1}), TypeError, "bit strings"),
        (lambda: vorn.plot_counts({1.0: 1}), TypeError, "bit strings"),
        (lambda: vorn.plot_counts({i: 1 for i in range(5000)}), ValueError, "top_k"),
        (lambda: vorn.plot_probabilities(vorn.run(vorn.Circuit(1)), top_k=0), ValueError, "top_k"),
    ],
)
def test_plot_errors(call, error, text):
    with pytest.raises(error, match=text):
        call()


def test_many_outcomes_are_fine_with_top_k():
    ax = vorn.plot_counts({i: i for i in range(5000)}, top_k=3)
    assert bars(ax) == (["1001110000101", "1001110000110", "1001110000111"], [4997, 4998, 4999])


def bell_state():
    c = vorn.Circuit(2)
    c.h(0)
    c.cx(0, 1)
    return vorn.run(c)


def ry_state():
    # Qubit 2 set, qubit 1 clear, qubit 0 one with probability 3/4: |100> 1/4 and |101> 3/4.
    c = vorn.Circuit(3)
    c.x(2)
    c.ry(0, 2.0943951023931953)  # 2*pi/3: P(qubit 0 = 1) = sin^2(pi/3) = 3/4
    return vorn.run(c)


@pytest.mark.parametrize(
    "state, kwargs, labels, heights, left_out",
    [
        (bell_state, {}, ["00", "11"], [0.5, 0.5], []),
        (ry_state, {}, ["100", "101"], [0.25, 0.75], []),
        (ry_state, {"sort": "value"}, ["101", "100"], [0.75, 0.25], []),
        (ry_state, {"top_k": 1}, ["101"], [0.75], ["1 other outcome not shown"]),
        (bell_state, {"top_k": 1}, ["00"], [0.5], ["1 other outcome not shown"]),
    ],
)
def test_plot_probabilities(state, kwargs, labels, heights, left_out):
    ax = vorn.plot_probabilities(state(), **kwargs)
    assert bars(ax) == (labels, pytest.approx(heights))
    assert note(ax) == left_out
    assert ax.get_ylabel() == "Probability"


def test_plot_probabilities_of_a_wide_uniform_state_needs_top_k():
    c = vorn.Circuit(13)
    for q in range(13):
        c.h(q)
    state = vorn.run(c)
    with pytest.raises(ValueError, match="top_k"):
        vorn.plot_probabilities(state)
    labels, heights = bars(vorn.plot_probabilities(state, top_k=2))
    assert labels == ["0000000000000", "0000000000001"]
    assert heights == pytest.approx([2**-13] * 2)


def test_missing_matplotlib_names_the_package():
    # vorn itself imports without matplotlib; only drawing needs it.
    script = (
        "import sys; sys.modules['matplotlib'] = None; sys.modules['matplotlib.pyplot'] = None\n"
        "import vorn\n"
        "for call in (lambda: vorn.plot_counts({'0': 1}),"
        " lambda: vorn.plot_probabilities(vorn.run(vorn.Circuit(1)))):\n"
        "    try:\n"
        "        call()\n"
        "    except ImportError as e:\n"
        "        print(e)\n"
    )
    out = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, check=True).stdout
    assert out.splitlines() == [
        "vorn.plot_counts needs matplotlib, which is not installed: pip install matplotlib",
        "vorn.plot_probabilities needs matplotlib, which is not installed: pip install matplotlib",
    ]
