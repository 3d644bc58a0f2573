"""Bar charts of measurement counts and of a state's outcome probabilities.

matplotlib is optional: it is imported only when a chart is drawn. Outcomes are labelled by their
bit strings as Vorn writes them, the highest bit leftmost and bit 0 rightmost, and stand in the
order of those strings (for strings of one length that is the order of their values).
"""

import numpy as np

# A chart with more bars than this is unreadable and slow to draw; ask for top_k instead.
MAX_BARS = 4096

# Probabilities at or below this are rounding residue, not outcomes.
PROBABILITY_CUTOFF = 1e-12


def _pyplot(function):
    try:
        import matplotlib.pyplot as plt
    except ImportError as error:
        raise ImportError(
            f"vorn.{function} needs matplotlib, which is not installed: pip install matplotlib"
        ) from error
    return plt


def _outcome_label(key, width):
    if isinstance(key, str):
        return key
    if isinstance(key, (int, np.integer)) and not isinstance(key, bool) and key >= 0:
        return format(int(key), f"0{width}b")
    raise TypeError(f"outcomes must be bit strings or non-negative integers, not {key!r}")


def _order(outcomes, sort):
    if sort == "bitstring":
        return sorted(outcomes, key=lambda kv: (len(kv[0]), kv[0]))
    if sort == "value":
        return sorted(outcomes, key=lambda kv: (-kv[1], len(kv[0]), kv[0]))
    raise ValueError(f"sort must be 'bitstring' or 'value', not {sort!r}")


def _check_top_k(top_k):
    if isinstance(top_k, bool) or not isinstance(top_k, (int, np.integer)) or top_k < 1:
        raise ValueError(f"top_k must be a positive integer or None, not {top_k!r}")


def _keep_most_frequent(outcomes, top_k):
    if top_k is None:
        return outcomes, 0
    _check_top_k(top_k)
    # Ties go to the smaller bit string, so the choice does not depend on the dict's order.
    ranked = sorted(outcomes, key=lambda kv: (-kv[1], len(kv[0]), kv[0]))
    return ranked[:top_k], max(0, len(ranked) - top_k)


def _check_bar_count(function, count):
    if count > MAX_BARS:
        raise ValueError(
            f"{function}: {count} outcomes to draw, more than {MAX_BARS}; "
            "pass top_k to keep only the most frequent ones"
        )


def _bar_chart(function, outcomes, left_out, ax, *, sort, xlabel, ylabel, value_format, title, color):
    _check_bar_count(function, len(outcomes))
    outcomes = _order(outcomes, sort)
    if ax is None:
        _, ax = _pyplot(function).subplots(figsize=(max(4.0, min(16.0, 0.5 * len(outcomes) + 2)), 3.5))
    labels = [label for label, _ in outcomes]
    values = [value for _, value in outcomes]
    positions = np.arange(len(outcomes))
    bars = ax.bar(positions, values, color=color or "#3b6ea5", width=0.7)
    if len(outcomes) <= 32:
        ax.bar_label(bars, labels=[value_format(v) for v in values], fontsize=8, padding=2)
    ax.set_xticks(positions, labels, family="monospace")
    longest = max((len(label) for label in labels), default=0)
    if len(outcomes) * max(longest, 1) > 48:
        ax.tick_params(axis="x", labelrotation=90)
    ax.set_xlim(-0.6, len(outcomes) - 0.4)
    ax.set_ylim(0, max(values, default=1) * 1.15 or 1)
    ax.set_xlabel(xlabel)
    ax.set_ylabel(ylabel)
    ax.spines[["top", "right"]].set_visible(False)
    if title:
        ax.set_title(title)
    if left_out:
        ax.text(
            1.0,
            1.0,
            f"{left_out} other outcome{'s' if left_out != 1 else ''} not shown",
            transform=ax.transAxes,
            ha="right",
            va="bottom",
            fontsize=8,
            color="0.4",
        )
    return ax


def plot_counts(counts, ax=None, *, top_k=None, sort="bitstring", normalize=False, title=None, color=None):
    """Draw a bar chart of measurement counts and return the matplotlib ``Axes``.

    ``counts`` maps outcomes to how often they occurred, like the dict of ``vorn.counts``: keys are
    bit strings (classical bit 0 rightmost), or non-negative integers, written as bit strings as
    wide as the largest one. Bars stand in the order of their bit strings, or by decreasing count
    with ``sort="value"``. ``top_k`` keeps only the k most frequent outcomes (ties to the smaller
    bit string) and notes how many others were left out. ``normalize`` plots each count's share of
    the total instead of the count. Draws on ``ax`` when given, otherwise on a new figure.
    """
    counts = dict(counts)
    width = max((int(k).bit_length() for k in counts if not isinstance(k, str)), default=0)
    outcomes = [(_outcome_label(key, width), value) for key, value in counts.items()]
    if len({label for label, _ in outcomes}) != len(outcomes):
        raise ValueError("plot_counts: two keys name the same outcome")
    if any(value < 0 for _, value in outcomes):
        raise ValueError("plot_counts: counts must not be negative")
    if normalize:
        total = sum(value for _, value in outcomes)
        outcomes = [(label, value / total if total else 0.0) for label, value in outcomes]
    outcomes, left_out = _keep_most_frequent(outcomes, top_k)
    return _bar_chart(
        "plot_counts",
        outcomes,
        left_out,
        ax,
        sort=sort,
        xlabel="Outcome (classical bit 0 rightmost)",
        ylabel="Share of shots" if normalize else "Count",
        value_format=(lambda v: f"{v:.3g}") if normalize else (lambda v: f"{v:g}"),
        title=title,
        color=color,
    )


def _probabilities(state):
    probabilities = getattr(state, "probabilities", None)
    if probabilities is not None:
        return np.asarray(probabilities(), dtype=float)
    amplitudes = np.array([state[i] for i in range(len(state))], dtype=complex)
    return amplitudes.real**2 + amplitudes.imag**2


def plot_probabilities(state, ax=None, *, top_k=None, sort="bitstring", title=None, color=None):
    """Draw a bar chart of the outcome probabilities of a ``State`` and return the matplotlib ``Axes``.

    One bar per basis state whose probability exceeds ``PROBABILITY_CUTOFF`` (1e-12), labelled by
    its bit string with qubit 0 rightmost, so that the chart lines up with one of ``plot_counts``
    for the same circuit measured with ``measure_all``. ``top_k``, ``sort``, ``title``, ``color``
    and ``ax`` work as in ``plot_counts``.
    """
    probabilities = _probabilities(state)
    width = (len(probabilities) - 1).bit_length() if len(probabilities) > 1 else 0
    indices = np.flatnonzero(probabilities > PROBABILITY_CUTOFF)
    left_out = 0
    if top_k is not None:
        _check_top_k(top_k)
        # Most likely first, ties to the smaller index (the smaller bit string).
        ranked = indices[np.lexsort((indices, -probabilities[indices]))]
        indices, left_out = ranked[:top_k], max(0, len(ranked) - top_k)
    # Checked before formatting what could be 2^n labels.
    _check_bar_count("plot_probabilities", len(indices))
    outcomes = [(format(int(i), f"0{width}b"), float(probabilities[i])) for i in indices]
    return _bar_chart(
        "plot_probabilities",
        outcomes,
        left_out,
        ax,
        sort=sort,
        xlabel="Basis state (qubit 0 rightmost)",
        ylabel="Probability",
        value_format=lambda v: f"{v:.3g}",
        title=title,
        color=color,
    )
