"""The result of a scaling: tables of legislators and roll calls, the fit.

The tables have one row for every legislator and every roll call of the
input, screened out or not, and the columns velk-export writes into
legislators.csv and rollcalls.csv; a row that screening removed has
``kept`` False and missing results.
"""

from __future__ import annotations

import os
from pathlib import Path
from typing import Any, Dict, Hashable, List, Optional, Sequence, Union

import numpy as np
import pandas as pd

from . import _core
from ._errors import InputError

PHASE_COLUMNS = ["phase", "step", "errors", "votes", "correct", "apre"]
FIT_COLUMNS = [
    "title", "vote_file", "dims", "legislators_read", "legislators_kept", "rollcalls_read", "rollcalls_kept",
    "min_votes", "cutoff", "iterations", "iterations_run", "sharpen_passes", "polarity1", "polarity2", "seed",
    "fitted", "errors", "votes", "correct", "apre", "mean_distance", "run_date", "arithmetic",
]


def decimal(values: Any) -> np.ndarray:
    """Single-precision values as the shortest decimals that read back as
    them (0.305, not 0.30500000715255737); NaN stays NaN."""
    return np.asarray(values, dtype=np.float32).astype(str).astype(np.float64)


def _masked(values: Any, keep: np.ndarray) -> Any:
    """Whole numbers with NA where ``keep`` is False (pandas' Int64)."""
    out = pd.array(np.asarray(values, dtype=np.int64), dtype="Int64")
    out[~keep] = pd.NA
    return out


def legislator_table(core: Dict[str, Any], names: Optional[List[str]], index: Optional[Sequence[Hashable]]
                     ) -> pd.DataFrame:
    kept = np.asarray(core["legislator_kept"], dtype=bool)
    n, d = kept.size, int(core["dimensions"])
    columns: Dict[str, Any] = {
        "row": _masked(np.cumsum(kept), kept),
        "name": [s.rstrip(" ") for s in names] if names is not None else [""] * n,
        "errors": _masked(core["legislator_errors"], kept),
        "votes": _masked(core["legislator_votes"], kept),
        "correct": np.where(kept, decimal(core["legislator_correct"]), np.nan),
    }
    if d == 1:
        columns["rank"] = decimal(core["legislator_rank"])
    else:
        columns["distance"] = decimal(core["legislator_distance"])
    coordinates = decimal(core["coordinates"])
    for k in range(d):
        columns[f"dim{k + 1}"] = coordinates[:, k]
    columns["input_row"] = np.arange(1, n + 1)
    columns["kept"] = kept
    return pd.DataFrame(columns, index=pd.Index(index) if index is not None else None)


def rollcall_table(core: Dict[str, Any], index: Optional[Sequence[Hashable]]) -> pd.DataFrame:
    kept = np.asarray(core["rollcall_kept"], dtype=bool)
    m, d = kept.size, int(core["dimensions"])
    side = np.asarray(core["rollcall_polarity"])  # the library's yea side: 1 above the cut, -1 below, 0 none
    columns: Dict[str, Any] = {
        "row": _masked(np.cumsum(kept), kept),
        "position": np.arange(1, m + 1),
        "yeas": _masked(core["rollcall_yeas"], kept),
        "nays": _masked(core["rollcall_nays"], kept),
        "errors": _masked(core["rollcall_errors"], kept),
        "pre": np.where(kept, decimal(core["rollcall_pre"]), np.nan),
        "polarity": _masked(side, kept & (side != 0)),
    }
    if d == 1:
        columns["cut_rank"] = decimal(core["rollcall_cut_rank"])
        columns["cut1D"] = decimal(core["rollcall_cut1d"])
        columns["cut1D_rank"] = decimal(core["rollcall_cut1d_rank"])
    else:
        columns["cut"] = decimal(core["rollcall_cut"])
        normals = decimal(core["normals"])
        for k in range(d):
            columns[f"normal{k + 1}"] = normals[:, k]
        columns["legislators_below"] = _masked(core["rollcall_below"], kept)
        columns["legislators_above"] = _masked(core["rollcall_above"], kept)
    columns["kept"] = kept
    return pd.DataFrame(columns, index=pd.Index(index) if index is not None else None)


def own_index(table: pd.DataFrame) -> pd.DataFrame:
    """The table with its index's name dropped when a column has that name
    (an input indexed by "name" gives legislators with a name column), so
    that reset_index(), sort_values() and merge(on=) on the column work."""
    names = [n for n in table.index.names if n is not None]
    if any(n in table.columns for n in names):
        table.index = table.index.set_names([None] * table.index.nlevels)
    return table


def fit_dict(errors: Any, votes: Any, correct: Any, apre: Any) -> Dict[str, Any]:
    def number(v: Any, kind: type) -> Any:
        return None if v is None or pd.isna(v) else kind(v)

    return {"errors": number(errors, int), "votes": number(votes, int),
            "correct": number(correct, float), "apre": number(apre, float)}


def _csv_text(table: pd.DataFrame) -> str:
    out = table.copy()
    for column in out.columns:
        if pd.api.types.is_bool_dtype(out[column].dtype):
            out[column] = np.where(out[column].to_numpy(dtype=bool), "TRUE", "FALSE")
    return str(out.to_csv(index=False, na_rep="NA", lineterminator="\n"))


class Result:
    """A finished scaling, from :func:`velk.scale` or :func:`velk.read_run`.

    Attributes:
        legislators: one row per legislator of the input, in its order:
            ``row`` (the place after screening), ``name``, ``errors``,
            ``votes`` (his yea and nay votes), ``correct`` (share), then in
            two or more dimensions ``distance`` (polytope distance) and
            ``dim1`` ... ``dimN``, in one dimension ``rank`` (and, from
            :func:`velk.scale`, ``dim1``); ``input_row`` (1-based) and
            ``kept``. Indexed by the input's row labels; the index has no
            name when a column has that name (an input indexed by "name"),
            so that ``reset_index()``, ``sort_values("name")`` and
            ``merge(on="name")`` work.
        rollcalls: one row per roll call of the input: ``row``, ``position``
            (1-based, in the input), ``yeas``, ``nays``, ``errors``, ``pre``,
            ``polarity`` (1: the yeas lie above the cut along the normal, -1
            below), then ``cut``, ``normal1`` ... ``normalN``,
            ``legislators_below``, ``legislators_above``, or in one
            dimension ``cut_rank`` (the result file's, that of the starting
            refinement, which on the final ranks need not give the errors),
            ``cut1D`` (the cut on ``dim1`` that gives the roll call's
            errors; missing from :func:`velk.read_run`, whose folder holds
            no coordinates) and ``cut1D_rank`` (the same cut's place on the
            ranks); ``kept``. Indexed by the input's column
            labels (the index unnamed as above). Whole numbers are pandas'
            Int64, missing for a row that screening removed;
            :func:`velk.read_tables` reads them back as such from
            :meth:`to_csv`'s files, where ``pd.read_csv`` gives floats.
        fit: ``{"errors", "votes", "correct", "apre"}`` of the result (None
            values for a run whose planes were never fitted).
        phases: the fit after every phase (``phase``, ``step``, ``errors``,
            ``votes``, ``correct``, ``apre``), in run order.
        eigenvalues: of the eigen start, largest first.
        seed: the random seed the run used; passed back to
            :func:`velk.scale` it gives the same result.
        dims: the number of dimensions.
        settings: the settings of the run: ``min_votes``, ``cutoff``,
            ``iterations``, ``sharpen_passes``, ``iterations_run``; the
            polarity legislators counted from 1 as the tables count them,
            ``polarity1`` and ``polarity2`` by their ``row`` (the place
            among the kept legislators, the number fit.csv and a control
            file give) and ``polarity_input_rows`` by their ``input_row``.
            (The ``polarity`` argument takes 0-based positions, as
            ``iloc`` does.)
        restarts: from :func:`velk.restarts` and :func:`velk.bootstrap`,
            one row per full-data restart; None otherwise.
        replicates: from :func:`velk.bootstrap`, one row per replicate (its
            own fit and its distance from the full-data points); None
            otherwise. The bootstrap's intervals are then columns of
            :attr:`legislators` (``se1``, ``lo1``, ``hi1``, ...) and the
            spread of every cut columns of :attr:`rollcalls`.
        master_seed: the master seed of the restarts and the bootstrap.
        method: from :func:`velk.bootstrap`, ``"calibrated"`` or
            ``"rollcalls"``; None otherwise.
        calibration: from the calibrated bootstrap, what widened its
            intervals: ``chambers`` (planted chambers used), ``factors`` (per
            dimension), ``rank_factor`` (one dimension), ``plain_coverage``
            and ``plain_rank_coverage`` (the shares of the planted chambers'
            legislators the plain intervals held); None otherwise.
    """

    def __init__(self, legislators: pd.DataFrame, rollcalls: pd.DataFrame, fit: Dict[str, Any],
                 eigenvalues: np.ndarray, seed: int, dims: int, settings: Dict[str, Any],
                 phases: Optional[pd.DataFrame] = None) -> None:
        self.legislators = own_index(legislators)
        self.rollcalls = own_index(rollcalls)
        self.fit = fit
        self.eigenvalues = eigenvalues
        self.seed = seed
        self.dims = dims
        self.settings = settings
        self.phases = phases if phases is not None else pd.DataFrame(columns=PHASE_COLUMNS)
        self.restarts: Optional[pd.DataFrame] = None
        self.replicates: Optional[pd.DataFrame] = None
        self.master_seed: Optional[int] = None
        self.method: Optional[str] = None
        self.calibration: Optional[Dict[str, Any]] = None

    def __repr__(self) -> str:
        return "velk.Result: " + self.summary_line() + self._uncertainty_text()

    def summary_line(self) -> str:
        """The library's one-line summary of the result (velk::summary), the
        line R's print() shows: dimensions, screening, fit, seed and the
        legislator who oriented it."""
        L = self.legislators
        f = self.fit
        fit = None if f["errors"] is None else (int(f["errors"]), int(f["votes"]), float(f["correct"]),
                                                float(f["apre"]))
        names = [str(n).encode("utf-8", "surrogateescape") for n in L["name"]] if "name" in L else []
        return str(_core.summary(int(self.dims), names, L["kept"].to_numpy(dtype=bool),
                                 self.rollcalls["kept"].to_numpy(dtype=bool), fit,
                                 int(self.seed) if self.seed is not None else 0,
                                 self._orienting_row()))

    def _orienting_row(self) -> int:
        """The 0-based input row of the legislator who oriented the result, -1
        for none known: the scaling's own, else fit.csv's place among the kept."""
        s = self.settings
        rows = s.get("polarity_input_rows")
        if rows is not None and rows[0] is not None:
            return int(rows[0]) - 1
        place = s.get("polarity1")
        L = self.legislators
        if place is None or pd.isna(place) or "row" not in L:
            return -1
        hit = np.flatnonzero(L["kept"].to_numpy(dtype=bool) & (L["row"].to_numpy(dtype=float, na_value=np.nan) == float(place)))
        return int(hit[0]) if hit.size else -1

    def _uncertainty_text(self) -> str:
        """What the restarts and the bootstrap add to the summary line."""
        text = ""
        r = self.restarts
        if r is not None and len(r) > 1:
            kept = int(r.loc[r["kept"], "restart"].iloc[0])
            text += (f"\n  restarts: {len(r)} (master seed {self.master_seed}), {r['errors'].min()} to "
                     f"{r['errors'].max()} errors; restart {kept} kept (.restarts)")
        if self.replicates is not None:
            se = ", ".join(f"{self.legislators[f'se{k + 1}'].median():.3f}" for k in range(self.dims))
            kind = "calibrated bootstrap" if self.method == "calibrated" else "bootstrap"
            text += (f"\n  {kind}: {len(self.replicates)} replicates over roll calls (master seed "
                     f"{self.master_seed}); median standard error {se} (.replicates)")
        return text

    def fit_table(self) -> pd.DataFrame:
        """The one-row table of fit.csv: the settings, the seed and the fit."""
        s = self.settings
        row = {c: s.get(c, pd.NA) for c in FIT_COLUMNS}
        row.update({
            "dims": self.dims,
            "legislators_read": len(self.legislators),
            "legislators_kept": int(self.legislators["kept"].sum()),
            "rollcalls_read": len(self.rollcalls),
            "rollcalls_kept": int(self.rollcalls["kept"].sum()),
            "seed": self.seed,
            "fitted": self.fit["errors"] is not None,
        })
        for k in ("errors", "votes", "correct", "apre"):
            row[k] = pd.NA if self.fit[k] is None else self.fit[k]
        row["arithmetic"] = s.get("arithmetic", "literal")
        if "mean_distance" not in s and "distance" in self.legislators and row["fitted"]:
            row["mean_distance"] = float(np.round(self.legislators["distance"].mean(), 4))
        table = pd.DataFrame([row], columns=FIT_COLUMNS)
        table["fitted"] = table["fitted"].astype(bool)
        return table

    def to_csv(self, directory: Union[str, "os.PathLike[str]"]) -> List[Path]:
        """Writes legislators.csv, rollcalls.csv and fit.csv into a folder.

        The layout is velk-export's: a header row, ``NA`` for a missing
        value, ``TRUE`` and ``FALSE``. The folder is made when missing; the
        three files are written under temporary names and renamed only when
        all are complete. Returns their paths.
        """
        folder = Path(directory)
        folder.mkdir(parents=True, exist_ok=True)
        texts = {
            "legislators.csv": _csv_text(self.legislators),
            "rollcalls.csv": _csv_text(self.rollcalls),
            "fit.csv": _csv_text(self.fit_table()),
        }
        staged: List[Path] = []
        try:
            for name, text in texts.items():
                tmp = folder / f".{name}.tmp{os.getpid()}"
                staged.append(tmp)
                with open(tmp, "w", encoding="utf-8", newline="") as out:
                    out.write(text)
                    out.flush()
                    os.fsync(out.fileno())
            for tmp, name in zip(staged, texts):
                os.replace(tmp, folder / name)
        finally:
            for tmp in staged:
                if tmp.exists():
                    tmp.unlink()
        return [folder / name for name in texts]

    def predicted_votes(self) -> pd.DataFrame:
        """The vote the result predicts in each cell, by the rule that counts
        its errors: a table with a row per legislator and a column per roll
        call (the indexes of :attr:`legislators` and :attr:`rollcalls`), 1
        for a predicted yea, 0 for a nay, missing (pandas' ``<NA>``) for none:
        a row or column screening removed, a point on its cut, a plane never
        fitted, or in one dimension a run from :func:`velk.read_run`, whose
        folder holds ranks and no coordinates. In one dimension the cut is
        ``cut1D`` on ``dim1``; a run read from its folder in more dimensions
        has its points and planes to three decimals, and predictions to
        match.
        """
        from . import _core

        legislators, rollcalls, d = self.legislators, self.rollcalls, self.dims
        coordinates = legislators[[f"dim{k + 1}" for k in range(d)]].to_numpy(dtype=float, na_value=np.nan) \
            if all(f"dim{k + 1}" in legislators for k in range(d)) else np.full((len(legislators), d), np.nan)
        if d == 1:
            cut = rollcalls["cut1D"].to_numpy(dtype=float, na_value=np.nan) if "cut1D" in rollcalls \
                else np.full(len(rollcalls), np.nan)
            normals = np.ones((len(rollcalls), 1))
        else:
            cut = rollcalls["cut"].to_numpy(dtype=float, na_value=np.nan)
            normals = rollcalls[[f"normal{k + 1}" for k in range(d)]].to_numpy(dtype=float, na_value=np.nan)
        polarity = rollcalls["polarity"].astype("Int64").fillna(0).to_numpy(dtype=np.int32)
        codes = _core.predicted(d, legislators["kept"].to_numpy(dtype=bool), coordinates,
                                rollcalls["kept"].to_numpy(dtype=bool), polarity, cut, normals)
        values = np.where(codes == 1, 1.0, np.where(codes == 6, 0.0, np.nan))
        return pd.DataFrame(values, index=legislators.index, columns=rollcalls.index).astype("Int8")

    def residuals(self, votes: Any, coding: str = "auto") -> pd.DataFrame:
        """The votes less the predictions (:meth:`predicted_votes`): for each
        cell with a yea or nay (1 and 0) and a prediction, 0 where the vote is
        classified correctly, 1 for a yea predicted nay, -1 for a nay
        predicted yea; missing elsewhere. Each kept roll call's cells other
        than 0 are as many as its ``errors``. The result does not keep the
        votes: give those it was made from, as :func:`velk.scale` takes them.
        """
        from ._coding import vote_codes

        codes = vote_codes(votes, None, coding)[0]
        predicted = self.predicted_votes()
        if codes.shape != predicted.shape:
            raise InputError(f"votes: expected {predicted.shape[0]} legislators and {predicted.shape[1]} roll calls, "
                             f"as the result has, got {codes.shape[0]} and {codes.shape[1]}")
        observed = np.where((codes >= 1) & (codes <= 3), 1.0, np.where((codes >= 4) & (codes <= 6), 0.0, np.nan))
        difference = observed - predicted.to_numpy(dtype=float, na_value=np.nan)
        return pd.DataFrame(difference, index=predicted.index, columns=predicted.columns).astype("Int8")

    def plot(self, color_by: Any = None, rollcalls: Sequence[Hashable] = (), closest: int = 0,
             dims: Sequence[int] = (1, 2), ax: Any = None, title: Optional[str] = None) -> Any:
        """Draws the configuration and the cutting lines of chosen roll calls.

        Needs matplotlib (Debian: python3-matplotlib); velk itself imports
        without it.

        Args:
            color_by: what colours the legislators: a column name of
                :attr:`legislators`, or a Series (matched by the index of
                :attr:`legislators`), or a sequence of one value per legislator.
                None: one colour.
            rollcalls: labels (the index of :attr:`rollcalls`) of roll calls
                whose cutting lines are drawn, each with an arrow to its
                yea side.
            closest: also draw the N kept roll calls whose yeas and nays are
                nearest to a tie.
            dims: the two dimensions drawn (1-based), in two or more
                dimensions; a line is then the trace of the roll call's plane.
            ax: a matplotlib Axes to draw into; None: a new figure.
            title: the title; None: the counts and the fit.

        Returns the Axes. In one dimension the ranks are drawn along a line,
        one lane per group, with the chosen cut ranks as dashed lines. A
        result of :func:`velk.bootstrap` has its 95% intervals drawn under
        the points: a crosshair per legislator over the two dimensions
        drawn, or in one dimension a bar along the ranks, one line each: a
        lane's legislators go down the lane in the order of their ranks.
        """
        from ._plot import plot_result

        return plot_result(self, color_by=color_by, rollcalls=rollcalls, closest=closest, dims=dims, ax=ax,
                           title=title)
