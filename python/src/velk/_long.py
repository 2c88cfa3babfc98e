"""Long tables and sparse matrices of votes: their entries for the library's
scale of a long table (``velk::SparseVotes``), never laid out as a matrix.

A long table is a DataFrame of one row per legislator and roll call; its
columns are found by the library's names (``velk::longTableColumns``, the
names velk-import long reads): ``legislator`` or ``icpsr``, ``rollcall``,
``roll_call`` or ``rollnumber`` (with a ``congress`` column a roll call is
the pair, labelled ``congress-rollnumber``), ``vote`` or ``cast_code``, and
optionally ``name`` or ``bioname``. Legislators come in the order they first
appear, roll calls in the sorted order of their keys (a categorical column:
in the order of its categories). A sparse matrix (``scipy.sparse``) holds legislators as rows and
roll calls as columns of digit codes; a cell not stored is 0 (not a member).
"""

from __future__ import annotations

from typing import Any, List, NamedTuple, Optional, Sequence, Tuple

import numpy as np
import pandas as pd

from . import _core
from ._coding import CODINGS, vote_codes
from ._errors import ArgumentTypeError, InputError


class Entries(NamedTuple):
    """The cast votes of a long table or a sparse matrix, as the library takes them."""

    legislators: int
    rollcalls: int
    rows: np.ndarray  # int32, 0-based legislator of each entry
    columns: np.ndarray  # int32, 0-based roll call of each entry
    codes: np.ndarray  # int8 digit codes
    names: Optional[List[str]]
    row_labels: Optional[pd.Index]
    column_labels: Optional[pd.Index]
    party: Any  # one label per legislator (checked as a matrix's are), or None


def is_sparse(votes: Any) -> bool:
    """Whether votes is a scipy.sparse matrix or array (scipy imported only then)."""
    if not type(votes).__module__.startswith("scipy.sparse"):
        return False
    import scipy.sparse
    return bool(scipy.sparse.issparse(votes))


def is_long(votes: Any) -> bool:
    """Whether votes is a long table: a DataFrame with a legislator, a roll-call and a vote column."""
    return isinstance(votes, pd.DataFrame) and _core.is_long_header([str(c) for c in votes.columns])


def _row(frame: pd.DataFrame, k: int) -> str:
    label = frame.index[k]
    return repr(label) if isinstance(label, str) else str(label)


def _keys(frame: pd.DataFrame, columns: Sequence[int], sort: bool) -> Tuple[np.ndarray, pd.Index]:
    """Per row the 0-based number of its key (one column's value, or the
    tuple of several), and the keys in their order: of first appearance, or
    sorted, or a categorical column's categories."""
    parts = [frame.iloc[:, c] for c in columns]
    for part in parts:
        missing = part.isna().to_numpy()
        if missing.any():
            k = int(np.argmax(missing))
            raise InputError(f"votes: row {_row(frame, k)}, column {part.name!r}: expected a value, got a missing one")
    if len(parts) == 1 and isinstance(parts[0].dtype, pd.CategoricalDtype):
        return parts[0].cat.codes.to_numpy(dtype=np.int64), pd.Index(parts[0].cat.categories)
    key: Any = parts[0] if len(parts) == 1 else pd.MultiIndex.from_arrays(parts)
    try:
        codes, uniques = pd.factorize(key, sort=sort)
    except TypeError as e:
        name = " and ".join(repr(p.name) for p in parts)
        raise InputError(f"votes: column {name}: its values cannot be put in order ({e})") from None
    return np.asarray(codes, dtype=np.int64), pd.Index(uniques)


def _plain_key(value: Any) -> Any:
    """A key as it was written: 109, not np.int64(109)."""
    return value.item() if isinstance(value, np.generic) else value


def _per_legislator(value: Any, what: str, frame: pd.DataFrame, first_rows: np.ndarray, count: int
                    ) -> Optional[List[Any]]:
    """A column named by value (its entry on each legislator's first row),
    or one value per legislator as given."""
    if value is None:
        return None
    if isinstance(value, str):
        if value not in frame.columns:
            raise InputError(f"{what}: {value!r} names no column of the votes (a column of the long table, or give "
                             "one per legislator)")
        column = frame[value].to_numpy()
        return [column[k] if k >= 0 else None for k in first_rows]
    if isinstance(value, bytes) or not hasattr(value, "__len__"):
        raise ArgumentTypeError(f"{what}: expected one per legislator or a column's name, got {value!r}")
    values = list(value)
    if len(values) != count:
        raise InputError(f"{what}: expected one per legislator ({count}), got {len(values)}")
    return values


def _text(values: Optional[List[Any]]) -> Optional[List[str]]:
    if values is None:
        return None
    return ["" if v is None or (isinstance(v, float) and v != v) else str(v) for v in values]


def long_entries(frame: pd.DataFrame, names: Any, party: Any, coding: str) -> Entries:
    """The entries of a long table; names and party each a column's name,
    one value per legislator, or None (names: the name column, else the
    legislators' keys)."""
    if coding not in CODINGS:
        raise InputError(f"coding: expected one of {', '.join(CODINGS)}, got {coding!r}")
    roles = _core.long_columns([str(c) for c in frame.columns], "votes")
    rows, legislators = _keys(frame, [roles["legislator"]], sort=False)
    rollcall_columns = [roles["rollcall"]] if roles["congress"] < 0 else [roles["congress"], roles["rollcall"]]
    columns, rollcalls = _keys(frame, rollcall_columns, sort=True)
    if len(rollcall_columns) == 2:  # labelled "congress-rollnumber", as R labels them
        rollcalls = pd.Index([f"{_plain_key(a)}-{_plain_key(b)}" for a, b in rollcalls])
    codes, _, _, _ = vote_codes(frame.iloc[:, [roles["vote"]]], None, coding)
    n = len(legislators)
    if n > np.iinfo(np.int32).max or len(rollcalls) > np.iinfo(np.int32).max:
        raise InputError("votes: too many legislators or roll calls")
    first_rows = np.full(n, -1, dtype=np.int64)  # -1: a category no row holds
    present, first = np.unique(rows, return_index=True)
    first_rows[present] = first
    if names is None and roles["name"] >= 0:
        names = str(frame.columns[roles["name"]])
    given_names = _text(_per_legislator(names, "names", frame, first_rows, n))
    if given_names is None:
        given_names = [str(k) for k in legislators]
    return Entries(n, len(rollcalls), rows.astype(np.int32), columns.astype(np.int32),
                   np.ascontiguousarray(codes[:, 0]), given_names, legislators, rollcalls,
                   _per_legislator(party, "party", frame, first_rows, n))


def sparse_entries(matrix: Any, names: Optional[Sequence[Any]], party: Any, coding: str) -> Entries:
    """The entries of a sparse matrix of digit codes (NaN stored: 0)."""
    if coding not in ("auto", "codes"):
        raise InputError(f"coding: a sparse matrix holds digit codes (coding=\"auto\" or \"codes\"), got {coding!r}")
    if len(matrix.shape) != 2:
        raise InputError(f"votes: expected a two-dimensional sparse matrix, got {len(matrix.shape)} dimension(s)")
    n, m = matrix.shape
    if n > np.iinfo(np.int32).max or m > np.iinfo(np.int32).max:
        raise InputError("votes: too many legislators or roll calls")
    coo = matrix.tocoo()
    data = np.asarray(coo.data)
    if data.dtype.kind not in "biuf":
        raise InputError(f"votes: expected a sparse matrix of vote codes (numbers), got values of type {data.dtype}")
    values = np.asarray(data, dtype=np.float64)
    missing = np.isnan(values)
    whole = missing | ((values >= 0) & (values <= 9) & (values == np.floor(values)))
    if not whole.all():
        k = int(np.argmin(whole))
        value = data[k].item()
        raise InputError(f"votes: entry {k} (row {int(coo.row[k])}, column {int(coo.col[k])}): expected a vote code "
                         f"from 0 to 9 or a missing value, got {value!r}")
    codes = np.where(missing, 0, values).astype(np.int8)
    given_names = None
    if names is not None:
        if isinstance(names, (str, bytes)) or not hasattr(names, "__len__"):
            raise ArgumentTypeError(f"names: expected one name per legislator, got {names!r}")
        given_names = [str(v) for v in names]
        if len(given_names) != n:
            raise InputError(f"names: expected {n} names (one per legislator), got {len(given_names)}")
    if isinstance(party, str):
        raise InputError(f"party: {party!r} names a column, but a sparse matrix has none; give one label per "
                         "legislator")
    return Entries(n, m, np.asarray(coo.row, dtype=np.int32), np.asarray(coo.col, dtype=np.int32), codes,
                   given_names, None, None, party)
