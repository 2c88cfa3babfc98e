"""How a table of votes becomes the matrix of digit codes the library reads.

The digit codes: 1, 2, 3 yea; 4, 5, 6 nay; 7, 8, 9 present or not voting;
0 not a member (missing). Tables come in three codings:

- ``"codes"``: numbers 0-9 as above; a missing value (NaN, None, pd.NA) is 0.
- ``"binary"``: 1 (or True) yea, 0 (or False) nay; a missing value is 0, as in
  every coding and every face (the library's ``kMissingVote``).
- ``"words"``: cells as text, read as velk-import reads a matrix (see
  ``_words``): a digit ``0``-``9`` (also written ``1.0``),
  ``yea``/``yes``/``aye``/``y``, ``nay``/``no``/``n``,
  ``present``/``abstain``/``nv``, in any case, and blank, ``NA``, ``NaN``,
  ``.`` or ``null`` missing; True and False as in ``"binary"``.

``"auto"`` reads a table by the kind of its votes, whatever holds them (a
numeric array, an object array, a list of lists, a DataFrame of any column
types): when every vote present is a number (or a boolean), the table is
binary if every one of them is 0 or 1 (as digit codes such a table would
hold no nay at all) and digit codes otherwise; when every vote present is
text, it is words. A table that holds both numbers and text is refused,
naming the first cell of the kind its first vote is not.

The table is converted a slice at a time into the one int8 matrix of codes
that is returned, so that no copy of the whole table is made on the way.
"""

from __future__ import annotations

import math
import numbers
from typing import Any, Callable, Hashable, Iterator, List, NamedTuple, Optional, Sequence, Tuple

import numpy as np
import pandas as pd

from . import _words
from ._errors import InputError

CODINGS = ("auto", "codes", "binary", "words")

# Cells converted at a time: bounds the temporaries (a few bytes each).
_SLICE_CELLS = 1 << 20

_BINARY_EXPECTED = "1 (yea), 0 (nay) or a missing value"
_CODES_EXPECTED = "a vote code from 0 to 9 or a missing value"
_WORDS_EXPECTED = _words.EXPECTED
_MISSING = _words.MISSING_CODE  # a missing cell, in every face (the library's)

# A 0 of a table read by "auto" until the whole table is seen: nay when the
# table is binary, not a member when it holds digit codes.
_ZERO = 10

_MISSING_KIND, _NUMBER, _TEXT, _OTHER = 0, 1, 2, 3


def _is_missing(value: Any) -> bool:
    if value is None or value is pd.NA or value is pd.NaT:
        return True
    return isinstance(value, (float, np.floating)) and math.isnan(value)


def _is_number(value: Any) -> bool:
    return isinstance(value, (bool, np.bool_, numbers.Real))


def _kind(value: Any) -> int:
    """What a cell holds: a missing value, a number (booleans too), text, or something else."""
    if _is_missing(value):
        return _MISSING_KIND
    if _is_number(value):
        return _NUMBER
    if isinstance(value, bytes):
        value = value.decode("utf-8", "replace")
    if isinstance(value, str):
        return _MISSING_KIND if _words.is_missing_text(value) else _TEXT
    return _OTHER


def cell_code(value: Any) -> int:
    """The digit code of one cell of a table in the words coding, -1 for none."""
    if _is_missing(value):
        return _MISSING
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
        return _words.text_code(value)
    return -1


def binary_cell_code(value: Any) -> int:
    """The digit code of one cell of a table in the binary coding, -1 for none."""
    if _is_missing(value):
        return _MISSING
    if isinstance(value, bytes):
        value = value.decode("utf-8", "replace")
    if isinstance(value, str):
        value = value.strip()
        if _words.is_missing_text(value):
            return _MISSING
    if isinstance(value, (bool, np.bool_, numbers.Real)) and value in (0, 1):
        return 1 if value == 1 else 6
    if isinstance(value, str) and value in ("0", "1"):
        return 1 if value == "1" else 6
    return -1


def _auto_cell_code(value: Any) -> int:
    """The code of one cell under "auto" before the table's coding is known:
    a number as a digit code, with 0 as _ZERO; text as words."""
    kind = _kind(value)
    if kind == _MISSING_KIND:
        return _MISSING
    if kind == _NUMBER:
        v = float(value)
        if not (v.is_integer() and 0 <= v <= 9):
            return -1
        return _ZERO if v == 0 else int(v)
    if kind == _TEXT:
        return cell_code(value)
    return -1


def _label(labels: Optional[pd.Index], k: int) -> str:
    if labels is None:
        return str(k)
    return repr(labels[k]) if isinstance(labels[k], str) else str(labels[k])


def _plain(value: Any) -> Any:
    """A cell as it was written: 11, not 11.0 or np.int64(11)."""
    v = value.item() if isinstance(value, np.generic) else value
    return int(v) if isinstance(v, float) and v.is_integer() else v


# ---------------------------------------------------------------- the table's cells, a slice at a time


class _Slice(NamedTuple):
    row: int  # the slice's first row and column in the table
    column: int
    values: np.ndarray  # 2-D: numbers (any numeric or boolean dtype, NaN missing) or objects


class _Table:
    """A table of votes as slices of its cells, in row-major order of their
    first cells for an array, by columns for a DataFrame, none of them a copy
    of the whole table."""

    def __init__(self, votes: Any) -> None:
        self.rows: Optional[pd.Index] = None
        self.columns: Optional[pd.Index] = None
        self.frame: Optional[pd.DataFrame] = None
        self.array: Optional[np.ndarray] = None
        if isinstance(votes, pd.DataFrame):
            self.frame = votes
            self.rows, self.columns = votes.index, votes.columns
            self.shape = votes.shape
            return
        if isinstance(votes, (list, tuple)):
            votes = _rectangle(votes)
        array = np.asarray(votes)
        if array.ndim != 2:
            raise InputError(f"votes: expected a two-dimensional table of legislators by roll calls, "
                             f"got {array.ndim} dimension(s)")
        self.array = array
        self.shape = array.shape

    def slices(self) -> Iterator[_Slice]:
        n, m = self.shape
        if self.array is not None:
            step = max(1, _SLICE_CELLS // max(m, 1))
            for i in range(0, n, step):
                yield _Slice(i, 0, self.array[i:i + step])
            return
        assert self.frame is not None
        step = max(1, _SLICE_CELLS // max(n, 1))
        for j in range(0, m, step):
            yield _Slice(0, j, _frame_values(self.frame.iloc[:, j:j + step]))

    def cell(self, i: int, j: int) -> Any:
        if self.array is not None:
            return self.array[i, j]
        assert self.frame is not None
        return self.frame.iat[i, j]


def _rectangle(votes: Sequence[Any]) -> np.ndarray:
    """A list of rows as a 2-D object array, every cell as it was given;
    rows of different lengths are refused."""
    width: Optional[int] = None
    for i, row in enumerate(votes):
        if isinstance(row, (str, bytes, dict)) or not hasattr(row, "__len__"):
            raise InputError(f"votes: row {i}: expected a row of votes (one per roll call), got {row!r}")
        if width is None:
            width = len(row)
        elif len(row) != width:
            raise InputError(f"votes: row {i} has {len(row)} cells, row 0 has {width}: "
                             "expected one vote per roll call in every row")
    if width == 0 or not votes:
        return np.empty((len(votes), 0), dtype=object)
    out = np.empty((len(votes), width), dtype=object)
    for i, row in enumerate(votes):
        # cell by cell, not np.array(row): that would turn 1 and "6" into two texts
        out[i, :] = np.fromiter(row, dtype=object, count=width)
    return out


def _frame_values(part: pd.DataFrame) -> np.ndarray:
    """The cells of some columns of a DataFrame: as they are stored when the
    columns share a NumPy dtype (no copy for a frame of one block), as
    float64 with NaN when they are all numeric, else as objects."""
    dtypes = list(part.dtypes)
    if all(isinstance(t, np.dtype) for t in dtypes) and len(set(dtypes)) == 1:
        return part.to_numpy()
    if all(pd.api.types.is_bool_dtype(t) or pd.api.types.is_numeric_dtype(t) for t in dtypes):
        return part.to_numpy(dtype=np.float64, na_value=np.nan)
    return part.to_numpy(dtype=object)


# ---------------------------------------------------------------- one slice


class _Seen(NamedTuple):
    """What a slice's conversion saw (positions are flat, in the slice)."""

    nonbinary: bool  # a number other than 0 and 1
    first_number: Optional[int]
    first_text: Optional[int]


def _byte_table(coding: str) -> np.ndarray:
    """The codes of the 256 values of a byte (a negative int8 read as 128 and more)."""
    table = np.full(256, -1, dtype=np.int8)
    if coding == "binary":
        table[0], table[1] = 6, 1
    else:
        table[:10] = np.arange(10)
        if coding == "auto":
            table[0] = _ZERO
    return table


_BYTE_TABLES = {coding: _byte_table(coding) for coding in ("auto", "codes", "binary")}


def _numeric_slice(x: np.ndarray, coding: str) -> Tuple[np.ndarray, _Seen]:
    """Codes of a slice of numbers (-1 for a cell that is no vote)."""
    if coding == "words":  # numbers in the words coding are digit codes; booleans yea and nay
        coding = "binary" if x.dtype.kind == "b" else "codes"
    if x.size == 0:
        return np.zeros(x.shape, dtype=np.int8), _Seen(False, None, None)
    if x.dtype.kind == "b":
        yes, no = 1, {"codes": 0, "binary": 6, "auto": _ZERO}[coding]
        return np.where(x, np.int8(yes), np.int8(no)), _Seen(False, 0, None)
    if x.dtype.kind in "iu" and x.dtype.itemsize == 1:
        u = x.view(np.uint8)
        return _BYTE_TABLES[coding][u], _Seen(bool((u > 1).any()), 0, None)
    f = np.asarray(x, dtype=np.float64)
    missing = np.isnan(f)
    present = ~missing
    nonbinary = bool((present & (f != 0) & (f != 1)).any())
    first = int(np.argmax(present)) if present.any() else None
    if coding == "binary":
        codes = np.where(f == 1, 1, np.where(f == 0, 6, np.where(missing, _MISSING, -1)))
    else:
        whole = (f >= 0) & (f <= 9) & (f == np.floor(f))
        codes = np.where(whole, f, np.where(missing, _MISSING, -1))
        if coding == "auto":
            codes[f == 0] = _ZERO
    return codes.astype(np.int8), _Seen(nonbinary, first, None)


def _object_slice(x: np.ndarray, coding: str, table: _Table, at: Tuple[int, int]) -> Tuple[np.ndarray, _Seen]:
    """Codes of a slice of objects (-1 for a cell that is no vote), every
    distinct value looked at once."""
    flat = x.ravel(order="C")
    try:
        index, uniques = pd.factorize(flat)
    except TypeError:  # an unhashable cell: a list, a dict, ...
        k = next(k for k, v in enumerate(flat) if not _hashable(v))
        i, j = at[0] + k // x.shape[1], at[1] + k % x.shape[1]
        raise _refuse(table, (i, j), "a vote: a number, a word or a missing value") from None
    uniques = list(uniques)
    cell: Callable[[Any], int] = {"auto": _auto_cell_code, "binary": binary_cell_code}.get(coding, cell_code)
    if coding != "auto" and len(uniques) > 1 and any(isinstance(u, (bool, np.bool_)) for u in uniques):
        # factorize takes True for 1 and False for 0, which these codings tell apart
        codes = np.fromiter((cell(v) for v in flat), dtype=np.int16, count=flat.size)
    else:
        lookup = np.array([cell(u) for u in uniques] + [_MISSING], dtype=np.int16)  # the last: index -1, missing
        codes = lookup[index]
    seen = _Seen(False, None, None)
    if coding == "auto" and uniques:
        kinds = [_kind(u) for u in uniques]
        nonbinary = any(k == _NUMBER and float(u) not in (0.0, 1.0) for k, u in zip(kinds, uniques))

        def first(kind: int) -> Optional[int]:
            # factorize numbers the distinct values in the order they appear
            found = [c for c, k in enumerate(kinds) if k == kind]
            return int(np.argmax(index == found[0])) if found else None

        seen = _Seen(nonbinary, first(_NUMBER), first(_TEXT))
    return codes.reshape(x.shape).astype(np.int8), seen


def _hashable(value: Any) -> bool:
    try:
        hash(value)
    except TypeError:
        return False
    return True


def _refuse(table: _Table, at: Tuple[int, int], expected: str) -> InputError:
    i, j = at
    return InputError(f"votes: row {_label(table.rows, i)}, column {_label(table.columns, j)}: "
                      f"expected {expected}, got {_plain(table.cell(i, j))!r}")


# ---------------------------------------------------------------- the whole table


def _earlier(a: Optional[Tuple[int, int]], b: Optional[Tuple[int, int]]) -> Optional[Tuple[int, int]]:
    return b if a is None else a if b is None else min(a, b)


def _codes(table: _Table, coding: str) -> np.ndarray:
    n, m = table.shape
    out = np.empty((n, m), dtype=np.int8)
    nonbinary = False
    first_number: Optional[Tuple[int, int]] = None
    first_text: Optional[Tuple[int, int]] = None
    for s in table.slices():
        values = s.values
        if values.dtype.kind in "biuf":
            codes, seen = _numeric_slice(values, coding)
        else:
            codes, seen = _object_slice(values.astype(object, copy=False), coding, table, (s.row, s.column))
        rows, columns = values.shape
        out[s.row:s.row + rows, s.column:s.column + columns] = codes
        nonbinary |= seen.nonbinary
        if seen.first_number is not None:
            k = seen.first_number
            first_number = _earlier(first_number, (s.row + k // columns, s.column + k % columns))
        if seen.first_text is not None:
            k = seen.first_text
            first_text = _earlier(first_text, (s.row + k // columns, s.column + k % columns))

    expected = {"binary": _BINARY_EXPECTED, "words": _WORDS_EXPECTED, "codes": _CODES_EXPECTED}.get(coding)
    zero = None
    if coding == "auto":
        if first_number is not None and first_text is not None:
            raise _mixed(table, first_number, first_text)
        if first_text is not None:
            expected = _WORDS_EXPECTED
        else:
            expected, zero = (_CODES_EXPECTED, 0) if nonbinary else (_BINARY_EXPECTED, 6)

    step = max(1, _SLICE_CELLS // max(m, 1))
    for i in range(0, n, step):
        rows = out[i:i + step]
        if zero is not None:
            rows[rows == _ZERO] = zero
        bad = np.flatnonzero(rows < 0)
        if bad.size:
            k = int(bad[0])
            raise _refuse(table, (i + k // m, k % m), expected)
    return out


def _mixed(table: _Table, number: Tuple[int, int], text: Tuple[int, int]) -> InputError:
    first, other = (number, text) if number < text else (text, number)
    kind = "a number" if first == number else "text"

    def where(at: Tuple[int, int]) -> str:
        return f"row {_label(table.rows, at[0])}, column {_label(table.columns, at[1])}"

    return InputError(f"votes: {where(other)}: expected {kind}, as the table's first vote ({where(first)}: "
                      f"{_plain(table.cell(*first))!r}) is, got {_plain(table.cell(*other))!r}; a table holds "
                      "its votes as numbers or as text, not both (or say how to read it with coding=)")


def vote_codes(votes: Any, names: Optional[Sequence[Any]], coding: str = "auto"
               ) -> Tuple[np.ndarray, Optional[List[str]], Optional[pd.Index], Optional[pd.Index]]:
    """The matrix of digit codes of a table of votes.

    Returns (codes, names, row labels, column labels): a C-ordered int8
    array of legislators by roll calls, the names (from ``names``, else a
    DataFrame's index, else None), and a DataFrame's index and columns (None
    for an array). Raises InputError naming the row and column of a cell
    that is no vote, or a row of a list that is not as long as the first.
    """
    if coding not in CODINGS:
        raise InputError(f"coding: expected one of {', '.join(CODINGS)}, got {coding!r}")
    table = _Table(votes)
    codes = _codes(table, coding)
    if names is None and table.rows is not None:
        names = [str(label) for label in table.rows]
    out_names: Optional[List[str]] = None
    if names is not None:
        out_names = [str(n) for n in names]
        if len(out_names) != codes.shape[0]:
            raise InputError(f"names: expected {codes.shape[0]} names (one per legislator), got {len(out_names)}")
    return codes, out_names, table.rows, table.columns


def labels_of(index: Optional[pd.Index], count: int) -> List[Hashable]:
    """The labels of an axis: the DataFrame's own, or positions from 0."""
    return list(index) if index is not None else list(range(count))
