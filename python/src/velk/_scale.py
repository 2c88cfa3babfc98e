"""velk.scale: one whole scaling of a table of votes, in process."""

from __future__ import annotations

import numbers
import operator
from typing import Any, Dict, List, NamedTuple, Optional, Sequence, Tuple, Union

import numpy as np
import pandas as pd

from . import _core
from ._coding import labels_of, vote_codes
from ._errors import ArgumentTypeError, InputError
from ._result import PHASE_COLUMNS, Result, decimal, fit_dict, legislator_table, rollcall_table

Polarity = Union[None, str, int, Sequence[Union[str, int]]]


def _whole(value: Any, name: str, bits: int = 32) -> int:
    """A whole number within what the library's option of that name holds;
    the range within that is the library's to check."""
    if isinstance(value, (bool, np.bool_)):
        raise ArgumentTypeError(f"{name}: expected a whole number, got {value!r}")
    try:
        number = operator.index(value)
    except TypeError:
        raise ArgumentTypeError(f"{name}: expected a whole number, got {value!r}") from None
    if not -(2 ** (bits - 1)) <= number < 2 ** (bits - 1):
        raise InputError(f"{name}: {number} is out of range")
    return number


def _real(value: Any, name: str) -> float:
    if isinstance(value, (bool, np.bool_)) or not isinstance(value, numbers.Real):
        raise ArgumentTypeError(f"{name}: expected a number, got {value!r}")
    return float(value)


_POLARITY_EXPECTED = "a legislator's name or row position (a whole number from 0), or a pair of them"


def _find_row(item: Any, names: Optional[List[str]]) -> int:
    """The input row of a polarity legislator named by a row position or a name."""
    if isinstance(item, (bool, np.bool_)) or not isinstance(item, (str, numbers.Integral)):
        raise ArgumentTypeError(f"polarity: expected {_POLARITY_EXPECTED}, got {item!r}")
    if not isinstance(item, str):
        return _whole(item, "polarity")
    if names is None:
        raise InputError(f"polarity: {item!r} is a name, but the votes have none; give a row position")
    want = item.strip().lower()
    exact = [i for i, n in enumerate(names) if n.strip().lower() == want]
    found = exact or [i for i, n in enumerate(names) if want in n.lower()]
    if not found:
        raise InputError(f"polarity: no legislator's name is or contains {item!r}")
    if len(found) > 1:
        shown = "; ".join(names[i].strip() for i in found[:6]) + ("; ..." if len(found) > 6 else "")
        raise InputError(f"polarity: {item!r} names {len(found)} legislators ({shown}); "
                         "give more of the name or a row position")
    return found[0]


def _polarity_rows(polarity: Polarity, names: Optional[List[str]]) -> Tuple[Optional[int], Optional[int]]:
    if polarity is None:
        return None, None
    if isinstance(polarity, (str, numbers.Number, np.generic)):
        row = _find_row(polarity, names)
        return row, row
    if not isinstance(polarity, (list, tuple, np.ndarray, pd.Series, pd.Index)):
        raise ArgumentTypeError(f"polarity: expected {_POLARITY_EXPECTED}, got {polarity!r}")
    items = list(polarity)
    if len(items) not in (1, 2):
        raise InputError(f"polarity: expected one or two legislators, got {len(items)}")
    first = _find_row(items[0], names)
    return first, _find_row(items[-1], names)


def scale(votes: Any, names: Optional[Sequence[Any]] = None, dims: int = 2, polarity: Polarity = None,
          min_votes: int = 20, cutoff: float = 0.025, iterations: int = 10, sharpen: int = 5,
          seed: Optional[int] = None, threads: Optional[int] = None, *, coding: str = "auto") -> Result:
    """Scales a table of roll-call votes: every legislator's point in ``dims``
    dimensions and every roll call's cutting plane, with as few votes
    classified wrongly as the method finds.

    Args:
        votes: legislators as rows, roll calls as columns. A 2-D NumPy array
            (of numbers, text or objects), a list of rows, or a pandas
            DataFrame (its index names the legislators, its columns label
            the roll calls; any column types), in one of these codings:

            - digit codes: 1, 2, 3 yea; 4, 5, 6 nay; 7, 8, 9 present or not
              voting; 0 not a member; NaN (or None) is 0;
            - binary: 1 (True) yea, 0 (False) nay, NaN not voting;
            - words: ``yea``/``yes``/``aye``/``y``, ``nay``/``no``/``n``,
              ``present``/``abstain``/``nv``, any case, digits ``0``-``9``,
              and blank, ``NA``, ``NaN``, ``.`` or None missing.

            By default (``coding="auto"``) a table is read by its votes,
            whatever holds them: when every vote present is a number (or a
            boolean), as binary if each is 0 or 1 and as digit codes
            otherwise; when every vote present is text, as words. A table of
            both numbers and text is refused (the first cell that differs
            from the first vote is named); ``coding="words"`` reads such a
            table cell by cell, numbers as digit codes.

            The order of the rows is part of the input: the method takes
            its ties (between equally good cuts and places, and in the eigen
            start) in that order, so the same votes with the rows in another
            order give a result of about the same fit but not the same
            numbers (the 109th Senate's rows reversed: 4229 errors against
            4228 in one dimension). Keep one order to compare results.
        names: one name per legislator; default: the DataFrame's index
            (as text), none for an array.
        dims: dimensions, 1 to 25.
        polarity: the legislator placed on the left of the first dimension
            (and in the upper half of the second): a name (the whole name or
            a part only one legislator's name holds, any case) or a row
            position (0-based); or a pair, the second for the second
            dimension. Default: the first legislator screening keeps.
        min_votes: a legislator is kept when his yea and nay votes (on the
            kept roll calls) number more than this.
        cutoff: a roll call is kept when its minority's share exceeds this.
        iterations: outer iterations (two or more dimensions); 0 keeps the
            eigen start, with planes never fitted.
        sharpen: sharpening passes (one dimension).
        seed: the random seed, 1 to 2147483646; default: from the time of
            day. The same seed on the same votes and settings gives the same
            result, and the result of the command-line velk run with
            VELK_SEED set to it.
        threads: the most threads the call uses; default: all cores
            (OMP_NUM_THREADS when set). Each step takes as many as its size
            warrants, and they sleep when idle. At most 4 per core (64 are
            always allowed): more raises InputError. The result never
            depends on it.
        coding: ``"auto"``, ``"codes"``, ``"binary"`` or ``"words"`` (above).

    Returns:
        A :class:`velk.Result`.

    Raises:
        velk.InputError: a cell that is no vote (its row and column named),
            a list whose rows differ in length, an option out of range, a
            polarity legislator that no name matches or that screening
            removed, nothing left after screening. An argument of the wrong
            type raises velk.ArgumentTypeError, which is an InputError and a
            TypeError.
        velk.CheckFailed: an internal check of the method stopped the run.
        KeyboardInterrupt: Ctrl-C (SIGINT) during the call, which then stops
            within moments.

    The call releases the GIL while it runs: other Python threads go on, and
    calls in several threads run at once without changing one another's
    results.
    """
    call = prepare(votes, names, dims, polarity, min_votes, cutoff, iterations, sharpen, seed, threads, coding)
    return assemble(_core.scale(*call.arguments), call)


class Prepared(NamedTuple):
    """A call of the library, checked: its arguments up to the thread count,
    and what the result's tables are made with."""

    arguments: Tuple[Any, ...]
    dims: int
    settings: Dict[str, Any]
    polarity: Tuple[Optional[int], Optional[int]]
    row_names: Optional[List[str]]
    row_labels: Optional[pd.Index]
    column_labels: Optional[pd.Index]
    named: bool


def prepare(votes: Any, names: Optional[Sequence[Any]], dims: int, polarity: Polarity, min_votes: int,
            cutoff: float, iterations: int, sharpen: int, seed: Optional[int], threads: Optional[int],
            coding: str) -> Prepared:
    """The checks and conversions of :func:`scale`'s arguments, for every
    call of the library."""
    codes, row_names, row_labels, column_labels = vote_codes(votes, names, coding)
    polarity1, polarity2 = _polarity_rows(polarity, row_names)
    d = _whole(dims, "dims")
    settings = {
        "min_votes": _whole(min_votes, "min_votes"),
        "cutoff": _real(cutoff, "cutoff"),
        "iterations": _whole(iterations, "iterations"),
        "sharpen_passes": _whole(sharpen, "sharpen"),
    }
    seed_value = None if seed is None else _whole(seed, "seed", bits=64)
    thread_count = 0 if threads is None else _whole(threads, "threads")

    encoded = [n.encode("utf-8", "surrogateescape") for n in row_names] if row_names is not None else []
    arguments = (codes, encoded, d, settings["iterations"], settings["min_votes"], settings["cutoff"],
                 settings["sharpen_passes"], polarity1, polarity2, seed_value, thread_count)
    return Prepared(arguments, d, settings, (polarity1, polarity2), row_names, row_labels, column_labels,
                    names is not None)


def assemble(core: Dict[str, Any], call: Prepared) -> Result:
    """The :class:`Result` of the library's result."""
    d, row_names, column_labels = call.dims, call.row_names, call.column_labels
    polarity1, polarity2 = call.polarity
    settings = dict(call.settings)
    index = call.row_labels if call.row_labels is not None else (row_names if call.named else None)
    legislators = legislator_table(core, row_names, index)
    rollcalls = rollcall_table(core, column_labels)
    labels = labels_of(column_labels, len(rollcalls))
    if column_labels is not None and labels != list(range(1, len(rollcalls) + 1)):
        rollcalls["label"] = [str(c) for c in labels]  # the data's own names of the roll calls

    phases = pd.DataFrame(list(core["phases"]), columns=PHASE_COLUMNS)
    for column in ("correct", "apre"):
        phases[column] = decimal(phases[column].to_numpy())
    iterations_run = int((phases["phase"] == "rollcalls").sum())
    fitted = d == 1 or iterations_run > 0
    _, _, errors, classified, correct, apre = core["fit"]
    fit = fit_dict(errors, classified, decimal(correct).item(), decimal(apre).item()) if fitted else \
        fit_dict(None, None, None, None)

    # The polarity legislators counted from 1 as the tables count: by the
    # place among the kept (`row`, the number fit.csv and a control file
    # give) and in the input (`input_row`).
    kept_row = legislators["row"]
    place1 = 1 if polarity1 is None else int(kept_row.iloc[polarity1])
    place2 = 1 if polarity2 is None else int(kept_row.iloc[polarity2])
    input_row = legislators["input_row"].to_numpy()[(kept_row == 1).to_numpy(dtype=bool, na_value=False)]
    settings.update({
        "iterations_run": iterations_run if d > 1 else pd.NA,
        "polarity1": place1,
        "polarity2": place2,
        "polarity_input_rows": (int(input_row[0]) if polarity1 is None else polarity1 + 1,
                                int(input_row[0]) if polarity2 is None else polarity2 + 1),
    })
    return Result(legislators, rollcalls, fit, decimal(core["eigenvalues"]), int(core["seed"]), d, settings,
                  phases)
