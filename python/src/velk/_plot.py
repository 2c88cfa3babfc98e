"""Result.plot: the configuration and cutting lines with matplotlib.

Imported only when a picture is asked for, so that velk works without
matplotlib. The colours follow velk-plot: the two large US parties in their
customary blue and red, other groups from a palette that stays distinct for
colour-blind readers, each colour once, the rest grey as "other".
"""

from __future__ import annotations

import math
from typing import TYPE_CHECKING, Any, Dict, Hashable, List, Optional, Sequence, Tuple

import numpy as np
import pandas as pd

from . import _core

if TYPE_CHECKING:
    from ._result import Result

_BLUE, _RED, _OTHER, _UNKNOWN = "#1f5fbf", "#d62728", "#c7c7c7", "#9a9a9a"
_PALETTE = ["#009e73", "#e69f00", "#cc79a7", "#56b4e9", "#d55e00", "#0072b2", "#7f6a00", "#8c564b"]
_MAX_NAMED = 10


def _groups(result: "Result", color_by: Any) -> pd.Series:
    """One group label (text, "" unknown) per legislator of the result."""
    table = result.legislators
    if color_by is None:
        return pd.Series([""] * len(table), index=table.index)
    if isinstance(color_by, str):
        if color_by not in table.columns:
            raise ValueError(f"color_by: {color_by!r} is no column of the legislators table "
                             f"({', '.join(map(str, table.columns))}); pass a Series or a list instead")
        values = table[color_by]
    elif isinstance(color_by, pd.Series):
        if table.index.isin(color_by.index).all() and color_by.index.is_unique:
            values = color_by.reindex(table.index)
        elif len(color_by) == len(table):
            values = pd.Series(color_by.to_numpy(), index=table.index)
        else:
            raise ValueError(f"color_by: the Series has {len(color_by)} values and does not hold every "
                             f"legislator of the result in its index ({len(table)} legislators)")
    else:
        values = pd.Series(list(color_by), dtype=object)
        if len(values) != len(table):
            raise ValueError(f"color_by: expected {len(table)} values (one per legislator), got {len(values)}")
        values.index = table.index
    return values.map(lambda v: "" if v is None or (not isinstance(v, str) and pd.isna(v)) else str(v))


def _colours(groups: pd.Series) -> Tuple[Dict[str, str], List[Tuple[str, str, int]]]:
    """The colour of every group and the legend entries (label, colour, count)."""
    counts = groups.value_counts(sort=False)
    order = sorted(counts.index, key=lambda g: (g == "", -counts[g], list(counts.index).index(g)))
    colour: Dict[str, str] = {}
    legend: List[Tuple[str, str, int]] = []
    palette = iter(_PALETTE)
    blue = red = False
    other = 0
    for g in order:
        if g == "":
            continue
        side = _core.group_side(str(g).encode("utf-8", "surrogateescape"))  # the library's rule
        is_blue, is_red = not blue and side == _core.GROUP_LEFT, not red and side == _core.GROUP_RIGHT
        c = _BLUE if is_blue else _RED if is_red else None
        if c is None and len(legend) < _MAX_NAMED:
            c = next(palette, None)
        if c is None or len(legend) >= _MAX_NAMED:
            colour[g] = _OTHER
            other += int(counts[g])
            continue
        blue, red = blue or is_blue, red or is_red
        colour[g] = c
        legend.append((g, c, int(counts[g])))
    if other:
        legend.append(("other", _OTHER, other))
    if "" in counts.index:
        colour[""] = _BLUE if len(counts) == 1 else _UNKNOWN
        if len(counts) > 1:
            legend.append(("unknown", _UNKNOWN, int(counts[""])))
    return colour, legend


def _chosen(result: "Result", rollcalls: Sequence[Hashable], closest: int) -> List[Hashable]:
    table = result.rollcalls
    chosen: List[Hashable] = []
    for label in rollcalls:
        if label not in table.index and str(label) in table.index:
            label = str(label)  # the header of a table read from text
        if label not in table.index:
            raise ValueError(f"rollcalls: {label!r} is no roll call of the result (its index)")
        if not bool(table.loc[label, "kept"]):
            raise ValueError(f"rollcalls: {label!r} was removed by screening and has no cut")
        chosen.append(label)
    if closest:
        kept = table[table["kept"]]
        margin = (kept["yeas"] - kept["nays"]).abs().astype(float)
        order = np.lexsort((kept["position"].to_numpy(), margin.to_numpy()))
        for k in order[: int(closest)]:
            label = kept.index[k]
            if label not in chosen:
                chosen.append(label)
    return chosen


def _title(result: "Result") -> str:
    kept_l, kept_r = int(result.legislators["kept"].sum()), int(result.rollcalls["kept"].sum())
    head = f"{kept_l} legislators, {kept_r} roll calls, {result.dims}D"
    f = result.fit
    text = head + ": not fitted" if f["errors"] is None else \
        f"{head}: {100 * f['correct']:.1f}% correct, APRE {f['apre']:.3f}"
    if _has_intervals(result):
        n = len(result.replicates) if result.replicates is not None else int(result.legislators["replicates"].max())
        text += f"\nlines: 95% intervals of {n} bootstrap replicates"
    return text


def _has_intervals(result: "Result") -> bool:
    columns = result.legislators.columns
    if result.dims == 1:
        return "rank_lo" in columns and "rank_hi" in columns
    return all(f"{e}{k + 1}" in columns for e in ("lo", "hi") for k in range(result.dims))


def _intervals(ax: Any, starts: np.ndarray, ends: np.ndarray, colours: List[str], width: float) -> None:
    """Segments from starts to ends (n x 2 each) under the points, in their
    groups' colours; those with a missing end are left out."""
    from matplotlib.collections import LineCollection
    from matplotlib.colors import to_rgba

    keep = np.isfinite(starts).all(axis=1) & np.isfinite(ends).all(axis=1)
    lines = np.stack([starts[keep], ends[keep]], axis=1)
    rgba = [to_rgba(c, 0.45) for c, k in zip(colours, keep) if k]
    ax.add_collection(LineCollection(lines, colors=rgba, linewidths=width, zorder=1.5))


def _legend(ax: Any, legend: List[Tuple[str, str, int]]) -> None:
    if not legend:
        return
    from matplotlib.lines import Line2D

    handles = [Line2D([], [], marker="o", linestyle="", markersize=7, markerfacecolor=c, markeredgecolor="white",
                      label=f"{g} ({n})") for g, c, n in legend]
    ax.legend(handles=handles, loc="lower left", fontsize="small", frameon=True, framealpha=0.9)


def _plane(ax: Any, label: Hashable, rc: pd.Series, a: int, b: int, end: int) -> None:
    n = np.array([rc[f"normal{a}"], rc[f"normal{b}"]], dtype=float)
    length = math.hypot(*n)
    if length == 0.0 or not np.isfinite(length):
        return
    u = n / length
    c = float(rc["cut"]) / length
    if abs(c) >= 1.0:
        return  # the trace misses the circle
    along = np.array([-u[1], u[0]])
    half = math.sqrt(1.0 - c * c)
    p, q = c * u - half * along, c * u + half * along
    ax.plot([p[0], q[0]], [p[1], q[1]], color="#333333", linewidth=1.2, zorder=3)
    side = rc["polarity"]
    if not pd.isna(side):
        # near the labelled end, where the lines of several roll calls part
        start = c * u + (0.6 if end else -0.6) * half * along
        tip = start + 0.1 * int(side) * u
        ax.annotate("", xy=tip, xytext=start, zorder=4,
                    arrowprops={"arrowstyle": "-|>", "color": "#333333", "linewidth": 1.2})
    at = (q if end else p) * 1.07
    ax.text(at[0], at[1], f"{label} yea" if pd.isna(side) else str(label), fontsize="small",
            ha="left" if at[0] >= 0 else "right", va="bottom" if at[1] >= 0 else "top", zorder=5)


def _cut_place(rc: Any) -> float:
    """Where a one-dimensional cut is drawn: the place on the final ranks that
    gives the roll call's errors (``cut1D_rank``), or the result file's cut
    rank, that of the starting refinement, where there is none."""
    at = rc.get("cut1D_rank", math.nan)
    return float(rc["cut_rank"]) if pd.isna(at) else float(at)


def plot_result(result: "Result", color_by: Any = None, rollcalls: Sequence[Hashable] = (), closest: int = 0,
                dims: Sequence[int] = (1, 2), ax: Any = None, title: Optional[str] = None) -> Any:
    try:
        import matplotlib.pyplot as plt
        from matplotlib.patches import Circle
    except ImportError as e:  # pragma: no cover - depends on the machine
        raise ImportError("Result.plot needs matplotlib (Debian: apt-get install python3-matplotlib)") from e

    groups = _groups(result, color_by)
    colour, legend = _colours(groups)
    kept = result.legislators["kept"].to_numpy(dtype=bool)
    chosen = _chosen(result, rollcalls, closest)

    if result.dims == 1:
        made = ax is None
        if ax is None:
            _, ax = plt.subplots(figsize=(8, 5))
        names = [g for g, _, _ in legend] or [""]
        lane = {g: names.index(g) if g in names else names.index("other") if "other" in names else 0
                for g in colour}
        x = result.legislators["rank"].to_numpy(dtype=float)[kept]
        g = groups.to_numpy()[kept]
        y = np.array([lane.get(v, 0) for v in g], dtype=float)
        if _has_intervals(result):
            # The rank intervals as bars, one line each: a lane's
            # legislators in the order of their ranks from the top of the
            # lane to its bottom, so that a group reads as one band and no
            # bar hides another.
            for k in np.unique(y):
                members = np.flatnonzero(y == k)
                place = np.empty(members.size)
                place[np.argsort(x[members], kind="stable")] = np.arange(members.size)
                y[members] = k + (0.35 - 0.7 * place / (members.size - 1) if members.size > 1 else 0.0)
            low = result.legislators["rank_lo"].to_numpy(dtype=float)[kept]
            high = result.legislators["rank_hi"].to_numpy(dtype=float)[kept]
            _intervals(ax, np.column_stack([low, y]), np.column_stack([high, y]), [colour[v] for v in g], 2.0)
        ax.scatter(x, y, c=[colour[v] for v in g], s=28, edgecolors="white", linewidths=0.5, zorder=2)
        # Labels above the frame, in as many rows as keep them apart.
        span = max(float(np.nanmax(x)) - float(np.nanmin(x)), 1.0) if x.size else 1.0
        ends: List[float] = []
        cuts = sorted(chosen, key=lambda label: _cut_place(result.rollcalls.loc[label]))
        for label in cuts:
            rc = result.rollcalls.loc[label]
            at = _cut_place(rc)
            ax.axvline(at, color="#333333", linestyle="--", linewidth=1.0, zorder=1)
            side = rc["polarity"]
            text = str(label) if pd.isna(side) else f"{label} yea →" if int(side) == 1 else f"← yea {label}"
            width = span * 0.012 * (len(text) + 2)
            line = next((k for k, end in enumerate(ends) if at - width / 2 > end), len(ends))
            if line == len(ends):
                ends.append(-math.inf)
            ends[line] = at + width / 2
            ax.annotate(text, xy=(at, 1.0), xycoords=("data", "axes fraction"), xytext=(0, 3 + 12 * line),
                        textcoords="offset points", ha="center", va="bottom", fontsize="small")
        ax.set_yticks(range(len(names)))
        ax.set_yticklabels([n or "legislators" for n in names])
        ax.set_ylim(-0.6, len(names) - 0.4)
        ax.set_xlabel("rank on the dimension")
        ax.set_title(title if title is not None else _title(result), pad=8 + 12 * len(ends) + (6 if ends else 0))
        if made:
            ax.figure.tight_layout()  # room above the frame for the rows of labels
        return ax

    a, b = (int(k) for k in dims)
    if not (1 <= a <= result.dims and 1 <= b <= result.dims and a != b):
        raise ValueError(f"dims: expected two different dimensions from 1 to {result.dims}, got {tuple(dims)}")
    if ax is None:
        _, ax = plt.subplots(figsize=(7, 7))
    ax.add_patch(Circle((0, 0), 1.0, fill=False, edgecolor="#b0b0b0", linewidth=1.0, zorder=0))
    ax.axhline(0, color="#e5e5e5", linewidth=0.8, zorder=0)
    ax.axvline(0, color="#e5e5e5", linewidth=0.8, zorder=0)
    # The small groups last, on top of the large ones.
    size = groups.map(groups.value_counts()).to_numpy()
    order = [i for i in np.argsort(-size, kind="stable") if kept[i]]
    table = result.legislators.iloc[order]
    g = groups.to_numpy()[order]
    if _has_intervals(result):
        # A crosshair per legislator from the 2.5% to the 97.5% of each
        # dimension drawn.
        x, y, lo_a, hi_a, lo_b, hi_b = (table[c].to_numpy(dtype=float) for c in
                                        (f"dim{a}", f"dim{b}", f"lo{a}", f"hi{a}", f"lo{b}", f"hi{b}"))
        colours = [colour[v] for v in g]
        _intervals(ax, np.column_stack([lo_a, y]), np.column_stack([hi_a, y]), colours, 1.0)
        _intervals(ax, np.column_stack([x, lo_b]), np.column_stack([x, hi_b]), colours, 1.0)
    ax.scatter(table[f"dim{a}"], table[f"dim{b}"], c=[colour[v] for v in g], s=34, edgecolors="white",
               linewidths=0.6, zorder=2)
    for k, label in enumerate(chosen):
        _plane(ax, label, result.rollcalls.loc[label], a, b, k % 2)
    ax.set_xlim(-1.25, 1.25)
    ax.set_ylim(-1.25, 1.25)
    ax.set_aspect("equal")
    ax.set_xlabel(f"dimension {a}")
    ax.set_ylabel(f"dimension {b}")
    ax.set_title(title if title is not None else _title(result))
    _legend(ax, legend)
    return ax
