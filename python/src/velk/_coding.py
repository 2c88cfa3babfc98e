"""How a table of votes becomes the matrix of digit codes the library reads.

The digit codes: 1, 2, 3 yea; 4, 5, 6 nay; 7, 8, 9 present or not voting;
0 not a member (missing). Tables come in three codings:

- ``"codes"``: numbers 0-9 as above; a missing value (NaN, None, pd.NA) is 0.
- ``"binary"``: 1 (or True) yea, 0 (or False) nay, missing not voting.
- ``"words"``: cells as text, read as velk-import reads a matrix: a digit
  ``0``-``9`` (also written ``1.0``), ``yea``/``yes``/``aye``/``y``,
  ``nay``/``no``/``n``, ``present``/``abstain``/``nv``, in any case, and
  blank, ``NA``, ``NaN``, ``.`` or ``null`` missing; True and False as in
  ``"binary"``.

``"auto"`` takes a table of text (object or string columns) as words, a
table of booleans as binary, and a numeric table as binary when every value
present is 0 or 1 (as digit codes such a table would hold no nay at all),
else as codes.
"""

from __future__ import annotations

import math
import numbers
from typing import Any, Callable, Hashable, List, Optional, Sequence, Tuple

import numpy as np
import pandas as pd

from ._errors import InputError

CODINGS = ("auto", "codes", "binary", "words")

_YEA = frozenset({"yea", "yes", "aye", "y"})
_NAY = frozenset({"nay", "no", "n"})
_NOT_VOTING = frozenset({"present", "abstain", "nv"})
_MISSING = frozenset({"", "na", "nan", ".", "null"})

_BINARY_EXPECTED = "1 (yea), 0 (nay) or a missing value"
_WORDS_EXPECTED = "a digit 0-9, yea/yes/aye/y, nay/no/n, present/abstain/nv, or a missing value"


def _is_missing(value: Any) -> bool:
    if value is None or value is pd.NA or value is pd.NaT:
        return True
    return isinstance(value, (float, np.floating)) and math.isnan(value)


def _text_code(text: str) -> int:
    c = text.strip().lower()
    if c in _MISSING:
        return 0
    if len(c) == 1 and c.isdigit() and c.isascii():
        return int(c)
    if len(c) >= 3 and c[0].isdigit() and c[0].isascii() and c[1] == "." and set(c[2:]) == {"0"}:
        return int(c[0])
    if c in _YEA:
        return 1
    if c in _NAY:
        return 6
    if c in _NOT_VOTING:
        return 9
    return -1


def cell_code(value: Any) -> int:
    """The digit code of one cell of a table in the words coding, -1 for none."""
    if _is_missing(value):
        return 0
    if isinstance(value, (bool, np.bool_)):
        return 1 if value else 6
    if isinstance(value, numbers.Integral):
        return int(value) if 0 <= value <= 9 else -1
    if isinstance(value, numbers.Real):
        v = float(value)
        return int(v) if v.is_integer() and 0 <= v <= 9 else -1
    if isinstance(value, bytes):
        value = value.decode("utf-8", "replace")
    if isinstance(value, str):
        return _text_code(value)
    return -1


def _label(labels: Optional[pd.Index], k: int) -> str:
    if labels is None:
        return str(k)
    return repr(labels[k]) if isinstance(labels[k], str) else str(labels[k])


def _refuse(at: Tuple[int, int], rows: Optional[pd.Index], columns: Optional[pd.Index], expected: str,
            got: Any) -> InputError:
    i, j = at
    return InputError(f"votes: row {_label(rows, i)}, column {_label(columns, j)}: expected {expected}, got {got!r}")


def _plain(value: Any) -> Any:
    """A cell of a numeric table as it was written: 11, not 11.0."""
    v = value.item() if isinstance(value, np.generic) else value
    return int(v) if isinstance(v, float) and v.is_integer() else v


def _first(bad: np.ndarray) -> Tuple[int, int]:
    i, j = np.argwhere(bad)[0]
    return int(i), int(j)


def _numeric_codes(values: np.ndarray, coding: str, boolean: bool, rows: Optional[pd.Index],
                   columns: Optional[pd.Index]) -> np.ndarray:
    x = values.astype(np.float64)
    missing = np.isnan(x)
    present = x[~missing]
    if coding == "auto":
        coding = "binary" if boolean or (present.size > 0 and np.isin(present, (0.0, 1.0)).all()) else "codes"
    if coding == "binary":
        bad = ~missing & ~np.isin(x, (0.0, 1.0))
        if bad.any():
            at = _first(bad)
            raise _refuse(at, rows, columns, _BINARY_EXPECTED, _plain(values[at]))
        return np.where(missing, 0, np.where(x == 1.0, 1, 6)).astype(np.int8)
    bad = ~missing & ~((x >= 0) & (x <= 9) & (np.floor(x) == x))
    if bad.any():
        at = _first(bad)
        raise _refuse(at, rows, columns, "a vote code from 0 to 9 or a missing value", _plain(values[at]))
    return np.where(missing, 0, x).astype(np.int8)


def binary_cell_code(value: Any) -> int:
    """The digit code of one cell of a table in the binary coding, -1 for none."""
    if _is_missing(value):
        return 0
    if isinstance(value, bytes):
        value = value.decode("utf-8", "replace")
    if isinstance(value, str):
        value = value.strip()
        if value.lower() in _MISSING:
            return 0
    if isinstance(value, (bool, np.bool_, numbers.Real)) and value in (0, 1):
        return 1 if value == 1 else 6
    if isinstance(value, str) and value in ("0", "1"):
        return 1 if value == "1" else 6
    return -1


def _cell_codes(values: np.ndarray, cell: Callable[[Any], int], expected: str, rows: Optional[pd.Index],
                columns: Optional[pd.Index]) -> np.ndarray:
    flat = values.ravel(order="C")
    index, uniques = pd.factorize(flat)
    if any(isinstance(u, (bool, np.bool_)) for u in uniques) and len(uniques) > 1:
        # factorize takes True for 1 and False for 0: read such a table cell by cell
        codes = np.fromiter((cell(v) for v in flat), dtype=np.int16, count=flat.size)
    else:
        table = np.array([cell(u) for u in uniques] + [0], dtype=np.int16)  # the last: index -1, missing
        codes = table[index]
    codes = codes.reshape(values.shape)
    if (codes < 0).any():
        at = _first(codes < 0)
        raise _refuse(at, rows, columns, expected, values[at])
    return codes.astype(np.int8)


def vote_codes(votes: Any, names: Optional[Sequence[Any]], coding: str = "auto"
               ) -> Tuple[np.ndarray, Optional[List[str]], Optional[pd.Index], Optional[pd.Index]]:
    """The matrix of digit codes of a table of votes.

    Returns (codes, names, row labels, column labels): an int8 array of
    legislators by roll calls, the names (from ``names``, else a DataFrame's
    index, else None), and a DataFrame's index and columns (None for an array).
    Raises InputError naming the row and column of a cell that is no vote.
    """
    if coding not in CODINGS:
        raise InputError(f"coding: expected one of {', '.join(CODINGS)}, got {coding!r}")
    rows: Optional[pd.Index] = None
    columns: Optional[pd.Index] = None
    if isinstance(votes, pd.DataFrame):
        rows, columns = votes.index, votes.columns
        kinds = [pd.api.types.is_bool_dtype(t) or pd.api.types.is_numeric_dtype(t) for t in votes.dtypes]
        numeric = len(kinds) > 0 and all(kinds)
        boolean = numeric and all(pd.api.types.is_bool_dtype(t) for t in votes.dtypes)
        values = votes.to_numpy(dtype=np.float64, na_value=np.nan) if numeric else votes.to_numpy(dtype=object)
        if names is None:
            names = [str(label) for label in votes.index]
    else:
        values = np.asarray(votes)
        numeric = values.dtype.kind in "biuf"
        boolean = values.dtype.kind == "b"
    if values.ndim != 2:
        raise InputError(f"votes: expected a two-dimensional table of legislators by roll calls, "
                         f"got {values.ndim} dimension(s)")
    if coding == "binary" and not numeric:
        codes = _cell_codes(values.astype(object), binary_cell_code, _BINARY_EXPECTED, rows, columns)
    elif coding == "words" or not numeric:
        codes = _cell_codes(values.astype(object), cell_code, _WORDS_EXPECTED, rows, columns)
    else:
        codes = _numeric_codes(values, coding, boolean, rows, columns)

    out_names: Optional[List[str]] = None
    if names is not None:
        out_names = [str(n) for n in names]
        if len(out_names) != codes.shape[0]:
            raise InputError(f"names: expected {codes.shape[0]} names (one per legislator), got {len(out_names)}")
    return np.ascontiguousarray(codes), out_names, rows, columns


def labels_of(index: Optional[pd.Index], count: int) -> List[Hashable]:
    """The labels of an axis: the DataFrame's own, or positions from 0."""
    return list(index) if index is not None else list(range(count))
