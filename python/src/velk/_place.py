"""velk.place_rollcalls, velk.place_legislators and velk.turn: a finished
result built upon, one call of the library each."""

from __future__ import annotations

import copy
from typing import Any, Dict, List, Optional, Sequence, Tuple

import numpy as np
import pandas as pd

from . import _core
from ._coding import labels_of, vote_codes
from ._errors import ArgumentTypeError, InputError
from ._result import Result, _masked, decimal


def _encoded(names: Sequence[str]) -> List[bytes]:
    return [str(n).encode("utf-8", "surrogateescape") for n in names]


def _ints(column: pd.Series) -> np.ndarray:
    return column.to_numpy(dtype=float, na_value=0).astype(np.int32)


def _arrays(result: Result) -> Dict[str, Any]:
    """The result's tables as the library's arrays (see _core.resultOfDict)."""
    if not isinstance(result, Result):
        raise ArgumentTypeError(f"result: expected a velk.Result, got {type(result).__name__}")
    L, R, d = result.legislators, result.rollcalls, int(result.dims)
    kept = L["kept"].to_numpy(dtype=bool)
    coordinates = np.column_stack([L[f"dim{k + 1}"].to_numpy(dtype=np.float32, na_value=np.nan)
                                   for k in range(d)]) if f"dim{d}" in L else np.full((len(L), d), np.nan, np.float32)
    rc_kept = R["kept"].to_numpy(dtype=bool)
    side = R["polarity"].to_numpy(dtype=float, na_value=0).astype(np.int32)  # the library gives it its codes
    m = len(R)
    if d >= 2:
        normals = np.column_stack([R[f"normal{k + 1}"].to_numpy(dtype=np.float32, na_value=np.nan) for k in range(d)])
        cut = R["cut"].to_numpy(dtype=np.float32, na_value=np.nan)
        below, above = _ints(R["legislators_below"]), _ints(R["legislators_above"])
    else:
        normals = np.full((m, 1), np.nan, np.float32)
        cut = np.full(m, np.nan, np.float32)
        below = above = np.zeros(m, np.int32)
    return {
        "dimensions": d,
        "seed": int(result.seed),
        "names": _encoded(L["name"]),
        "legislator_kept": kept,
        "legislator_errors": _ints(L["errors"]),
        "coordinates": np.ascontiguousarray(coordinates, dtype=np.float32),
        "rollcall_kept": rc_kept,
        "rollcall_polarity": side,
        "rollcall_yeas": _ints(R["yeas"]),
        "rollcall_nays": _ints(R["nays"]),
        "rollcall_errors": _ints(R["errors"]),
        "rollcall_below": below,
        "rollcall_above": above,
        "rollcall_pre": R["pre"].to_numpy(dtype=np.float32, na_value=np.nan),
        "rollcall_cut": cut,
        "normals": np.ascontiguousarray(normals, dtype=np.float32),
    }


def _threads(threads: Optional[int]) -> int:
    if threads is None:
        return 0
    if isinstance(threads, bool) or not isinstance(threads, (int, np.integer)):
        raise ArgumentTypeError(f"threads: expected a whole number, got {threads!r}")
    return int(threads)


def _seed(seed: Optional[int]) -> Optional[int]:
    if seed is None:
        return None
    if isinstance(seed, bool) or not isinstance(seed, (int, np.integer)):
        raise ArgumentTypeError(f"seed: expected a whole number, got {seed!r}")
    return int(seed)


def _votes(votes: Any, names: Optional[Sequence[Any]], coding: str) -> Tuple[np.ndarray, List[bytes], List[str],
                                                                             Optional[pd.Index]]:
    codes, row_names, _, column_labels = vote_codes(votes, names, coding)
    shown = [n.rstrip(" ") for n in row_names] if row_names is not None else []
    return codes, _encoded(row_names) if row_names is not None else [], shown, column_labels


def place_rollcalls(result: Result, votes: Any, names: Optional[Sequence[Any]] = None, seed: Optional[int] = None,
                    threads: Optional[int] = None, coding: str = "auto") -> pd.DataFrame:
    """New roll calls placed against a result's fixed points.

    Each roll call of ``votes`` (legislators by roll calls, read as
    :func:`velk.scale` reads its votes) is fitted by the roll-call phase's
    own procedure, the legislators held where ``result`` put them. Rows are
    matched to the result's legislators by name (by row when the votes have
    no names); a row the result does not have is left out with a warning.

    Returns:
        One row per roll call: ``placed`` (False when the matched
        legislators cast no yea or no nay), ``yeas``, ``nays``, ``errors``,
        ``pre``, ``polarity``, ``cut``, ``normal1`` ... ``normalN``,
        ``legislators_below``, ``legislators_above`` and ``misclassified``
        (the names of the legislators the cut gets wrong). The fit over the
        placed roll calls is in ``.attrs["fit"]``, the notes in
        ``.attrs["notes"]``.

    Raises:
        velk.InputError: votes of no legislator of the result, a name
            matched twice, a bad seed or thread count.
    """
    arrays = _arrays(result)
    codes, encoded, _, column_labels = _votes(votes, names, coding)
    core = _core.place_rollcalls(arrays, codes, encoded, _seed(seed), _threads(threads))
    d = int(result.dims)
    placed = np.asarray(core["placed"], dtype=bool)
    side = np.asarray(core["polarity"])  # the library's yea side (velk::yeaSide)

    def mask(values: Any) -> Any:
        return _masked(values, placed)

    legislator_names = list(result.legislators["name"])
    columns: Dict[str, Any] = {
        "placed": placed,
        "yeas": np.asarray(core["yeas"]),
        "nays": np.asarray(core["nays"]),
        "errors": mask(core["errors"]),
        "pre": np.where(placed, decimal(core["pre"]), np.nan),
        "polarity": mask(side),
        "cut": np.where(placed, decimal(core["cut"]), np.nan),
    }
    normals = decimal(core["normals"])
    for k in range(d):
        columns[f"normal{k + 1}"] = normals[:, k]
    columns["legislators_below"] = mask(core["below"])
    columns["legislators_above"] = mask(core["above"])
    columns["misclassified"] = ["; ".join(legislator_names[i] for i in rows) for rows in core["misclassified"]]
    labels = labels_of(column_labels, len(placed))
    table = pd.DataFrame(columns, index=pd.Index(labels))
    table.attrs["fit"] = dict(core["fit"])
    table.attrs["notes"] = list(core["notes"])
    if core["notes"]:
        import warnings
        for note in core["notes"]:
            warnings.warn(note, stacklevel=2)
    return table


def place_legislators(result: Result, votes: Any, names: Optional[Sequence[Any]] = None,
                      seed: Optional[int] = None, threads: Optional[int] = None,
                      coding: str = "auto") -> pd.DataFrame:
    """New legislators placed against a result's fixed planes.

    Each row of ``votes`` is placed by the legislator phase's own procedure
    on his votes on the result's roll calls: ``votes`` has one column per
    roll call of the result's input, in its order. Two or more dimensions.

    Returns:
        One row per legislator: ``name``, ``placed`` (False without a yea or
        nay on a fitted roll call), ``votes``, ``errors``, ``correct`` and
        ``dim1`` ... ``dimN``; the fit in ``.attrs["fit"]``.
    """
    arrays = _arrays(result)
    codes, encoded, shown, _ = _votes(votes, names, coding)
    core = _core.place_legislators(arrays, codes, encoded, _seed(seed), _threads(threads))
    placed = np.asarray(core["placed"], dtype=bool)
    columns: Dict[str, Any] = {
        "name": shown if shown else [""] * len(placed),
        "placed": placed,
        "votes": np.asarray(core["votes"]),
        "errors": _masked(core["errors"], placed),
        "correct": np.where(placed, decimal(core["correct"]), np.nan),
    }
    coordinates = decimal(core["coordinates"])
    for k in range(int(result.dims)):
        columns[f"dim{k + 1}"] = coordinates[:, k]
    table = pd.DataFrame(columns)
    table.attrs["fit"] = dict(core["fit"])
    return table


def turn(result: Result, reference: Any) -> Tuple[Result, Dict[str, Any]]:
    """A result turned onto a reference configuration.

    ``reference`` is another :class:`velk.Result`, or a table with a
    ``name`` column (or names as its index) and one coordinate column per
    dimension. The orthogonal turn (rotation and reflection, no scaling)
    that brings the result's points closest to the reference's is fitted on
    the legislators both place, matched by name, and applied to every point
    and normal; no count, PRE or APRE changes.

    Returns:
        The turned result, and ``{"rotation", "reflected", "shared",
        "correlation", "rms_distance"}``: the d x d matrix (a point x turns
        to x @ rotation), whether it reflects, the legislators it is fitted
        on, the correlation by dimension and the root mean square distance
        after the turn.
    """
    arrays = _arrays(result)
    if isinstance(reference, Result):
        names = list(reference.legislators["name"])
        points = np.column_stack([reference.legislators[f"dim{k + 1}"].to_numpy(dtype=np.float32, na_value=np.nan)
                                  for k in range(int(reference.dims))])
    elif isinstance(reference, pd.DataFrame):
        table = reference if "name" in reference.columns else reference.rename_axis("name").reset_index()
        names = [str(n) for n in table["name"]]
        numbers = table.drop(columns=["name"])
        try:
            points = numbers.to_numpy(dtype=np.float32, na_value=np.nan)
        except (TypeError, ValueError):
            raise InputError("reference: expected a name column and one column of coordinates per dimension") \
                from None
    else:
        raise ArgumentTypeError(f"reference: expected a velk.Result or a DataFrame, got {type(reference).__name__}")
    core = _core.turn(arrays, _encoded(names), np.ascontiguousarray(points, dtype=np.float32))
    turned_core = core["result"]
    turned = copy.deepcopy(result)
    d = int(result.dims)
    coordinates = decimal(turned_core["coordinates"])
    kept = turned.legislators["kept"].to_numpy(dtype=bool)
    for k in range(d):
        turned.legislators[f"dim{k + 1}"] = np.where(kept, coordinates[:, k], np.nan)
    side = np.asarray(turned_core["rollcall_polarity"])  # the library's yea side (velk::yeaSide)
    rc_kept = turned.rollcalls["kept"].to_numpy(dtype=bool)
    turned.rollcalls["polarity"] = _masked(side, rc_kept & (side != 0))
    if d == 1:
        if core["reflected"]:  # a reflected line reverses the ranks
            placed = int(kept.sum())
            if "rank" in turned.legislators:
                turned.legislators["rank"] = placed + 1 - turned.legislators["rank"]
            if "cut_rank" in turned.rollcalls:
                turned.rollcalls["cut_rank"] = placed + 1 - turned.rollcalls["cut_rank"]
    else:
        turned.rollcalls["cut"] = np.where(rc_kept, decimal(turned_core["rollcall_cut"]), np.nan)
        normals = decimal(turned_core["normals"])
        for k in range(d):
            turned.rollcalls[f"normal{k + 1}"] = np.where(rc_kept, normals[:, k], np.nan)
        for name, key in (("legislators_below", "rollcall_below"), ("legislators_above", "rollcall_above")):
            turned.rollcalls[name] = _masked(turned_core[key], rc_kept)
    info = {
        "rotation": np.asarray(core["rotation"]),
        "reflected": bool(core["reflected"]),
        "shared": int(core["shared"]),
        "correlation": list(core["correlation"]),
        "rms_distance": float(core["rms_distance"]),
    }
    return turned, info
