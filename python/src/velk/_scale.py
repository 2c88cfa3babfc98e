"""velk.scale: one whole scaling of a table of votes, in process."""

from __future__ import annotations

import numbers
import operator
import warnings
from typing import Any, Dict, List, NamedTuple, Optional, Sequence, Tuple, Union

import numpy as np
import pandas as pd

from . import _core
from ._coding import labels_of, vote_codes
from ._long import Entries, is_long, is_sparse, long_entries, sparse_entries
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
    """The input row of a polarity legislator named by a row position or a
    name (the library's rule: the whole name, else a part only one holds)."""
    if isinstance(item, (bool, np.bool_)) or not isinstance(item, (str, numbers.Integral)):
        raise ArgumentTypeError(f"polarity: expected {_POLARITY_EXPECTED}, got {item!r}")
    if not isinstance(item, str):
        return _whole(item, "polarity")
    if names is None:
        raise InputError(f"polarity: {item!r} is a name, but the votes have none; give a row position")
    try:
        return _core.find_legislator([n.encode("utf-8", "surrogateescape") for n in names],
                                     item.encode("utf-8", "surrogateescape"), "a row position")
    except InputError as e:
        raise InputError(f"polarity: {e}") from None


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


# The older names of two settings, which still work with a FutureWarning.
OLDER_NAMES = {"cutoff": "lopsided_cutoff", "sharpen": "sharpening_passes"}


def renamed(value: Any, older: Any, older_name: str) -> Any:
    """The value of a setting given by its name or by an older one (not both)."""
    if older is None:
        return value
    name = OLDER_NAMES[older_name]
    if value is not None:
        raise InputError(f"{name} and {older_name}: give one of them ({older_name} is the older name of {name})")
    warnings.warn(f"{older_name} is an older name of {name}; it still works, but use {name}", FutureWarning,
                  stacklevel=3)
    return older


def _groups(party: Any, count: int) -> List[bytes]:
    """The group (party) labels of the default orientation, one per row."""
    if party is None:
        return []
    if isinstance(party, (str, bytes)) or not hasattr(party, "__len__"):
        raise ArgumentTypeError(f"party: expected one label per legislator, got {party!r}")
    labels = ["" if v is None or (isinstance(v, float) and v != v) else str(v) for v in list(party)]
    if len(labels) != count:
        raise InputError(f"party: expected one label per legislator ({count}), got {len(labels)}")
    return [label.encode("utf-8", "surrogateescape") for label in labels]


def scale(votes: Any, names: Optional[Sequence[Any]] = None, dims: Optional[int] = None, polarity: Polarity = None,
          min_votes: Optional[int] = None, lopsided_cutoff: Optional[float] = None, iterations: Optional[int] = None,
          sharpening_passes: Optional[int] = None, seed: Optional[int] = None, threads: Optional[int] = None, *,
          party: Union[None, str, Sequence[Any]] = None, coding: str = "auto", cutoff: Optional[float] = None,
          sharpen: Optional[int] = None, arithmetic: Optional[str] = None, start: Optional[Result] = None) -> Result:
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
            - binary: 1 (True) yea, 0 (False) nay, NaN missing (0, as in every coding);
            - words: ``yea``/``yes``/``aye``/``y``, ``nay``/``no``/``n``,
              ``present``/``abstain``/``nv`` and the other words of the
              library's one table (``velk-import --help`` lists them), any
              case, digits ``0``-``9``, and blank, ``NA``, ``NaN``, ``.`` or
              None missing.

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

            Or the cast votes alone, scaled by the library's
            ``velk::scale(SparseVotes)`` with no matrix laid out: a long
            DataFrame, one row per legislator and roll call, its columns
            found by name in any case (those velk-import long reads): the
            legislator ``legislator`` or ``icpsr``, the roll call
            ``rollcall``, ``roll_call`` or ``rollnumber`` (with a
            ``congress`` column the pair), the vote ``vote`` or
            ``cast_code`` (read as a matrix's cells are, by ``coding``),
            and optionally the name ``name`` or ``bioname``; legislators in
            the order they first appear (the result's index is their
            keys), roll calls in the sorted order of their keys (a
            categorical column: its categories' order). Or a
            ``scipy.sparse`` matrix or array of digit codes, legislators
            as rows: a cell not stored is 0 (not a member), a stored NaN
            missing. Either gives the result of the matrix of the same
            votes. Restarts, the bootstrap, placements and ``start`` take
            a matrix.
        names: one name per legislator; default: the DataFrame's index
            (as text), none for an array. For a long table also the name
            of its column of names (default: its ``name`` column, else the
            legislators' keys).
        dims: dimensions, 1 to 25 (default 2).
        polarity: the legislator placed on the left of the first dimension
            (and in the upper half of the second): a name (the whole name or
            a part only one legislator's name holds, any case) or a row
            position (0-based); or a pair, the second for the second
            dimension. Default: the first legislator screening keeps whose
            ``party`` is D, Dem, Democrat, Democratic or 100, so that the
            Democrats lie on the left as is customary; without ``party`` or
            such a member, the first legislator screening keeps. (The rule
            is the library's: R's ``velk()`` and velk-import orient the same
            votes and parties alike.) ``settings["polarity_input_rows"]`` of
            the result names the rows that oriented it.
        min_votes: a legislator is kept when his yea and nay votes (over
            all roll calls) number more than this (default 20).
        lopsided_cutoff: a roll call is kept when its minority's share
            exceeds this, from 0 to below 0.5 (default 0.025).
        iterations: outer iterations (two or more dimensions; default 10);
            0 keeps the eigen start, with planes never fitted.
        sharpening_passes: sharpening passes (one dimension; default 5).
        seed: the random seed, 1 to 2147483646; default: from the time of
            day. The same seed on the same votes and settings gives the same
            result, and the result of the command-line velk run with
            VELK_SEED set to it.
        threads: the most threads the call uses; default: all cores
            (OMP_NUM_THREADS when set). Each step takes as many as its size
            warrants, and they sleep when idle. At most 4 per core (64 are
            always allowed): more raises InputError. The result never
            depends on it.
        party: one group (party) label per legislator, or the name of the
            DataFrame's column that holds them (which is then no roll
            call; of a long table, each legislator's first row), for the
            default orientation (above); default: none.
        coding: ``"auto"``, ``"codes"``, ``"binary"`` or ``"words"`` (above).
        cutoff, sharpen: older names of ``lopsided_cutoff`` and
            ``sharpening_passes``; they still work, with a FutureWarning.
        arithmetic: ``"literal"`` (the default, the method as written) or
            ``"members"``: each roll call's planes fitted to its voters and
            each legislator's line searches over his own roll calls, for
            histories (``velk --arithmetic members``; the README's
            "Histories"). Where everyone votes on everything both give the
            same result.
        start: a finished :class:`velk.Result` (of ``scale`` or
            ``read_run``) to start from instead of the eigen start (a warm
            start): its points, matched by name (legislators it lacks are
            placed against its planes first, on its roll calls, which must
            be the first columns of ``votes``), then ``iterations`` more
            iterations. The library's ``velk::scale(votes, options, start)``.

    The defaults of the settings are the library's (``velk::Options``), the
    same in R, Python and velk-import.

    Returns:
        A :class:`velk.Result`.

    Raises:
        velk.InputError: a cell that is no vote (its row and column named),
            a list whose rows differ in length, an option out of range, a
            polarity legislator that no name matches or that screening
            removed, nothing left after screening. An argument of the wrong
            type raises velk.ArgumentTypeError, which is an InputError and a
            TypeError. For a long table or a sparse matrix: an entry that is
            no vote, a cell given twice, a missing legislator or roll call
            (each named), a column two names take.
        velk.CheckFailed: an internal check of the method stopped the run.
        KeyboardInterrupt: Ctrl-C (SIGINT) during the call, which then stops
            within moments.

    The call releases the GIL while it runs: other Python threads go on, and
    calls in several threads run at once without changing one another's
    results.
    """
    lopsided_cutoff = renamed(lopsided_cutoff, cutoff, "cutoff")
    sharpening_passes = renamed(sharpening_passes, sharpen, "sharpen")
    call = prepare(votes, names, dims, polarity, min_votes, lopsided_cutoff, iterations, sharpening_passes, seed,
                   threads, coding, party, arithmetic)
    if start is None:
        return assemble(call.scaled(), call)
    if not isinstance(start, Result):
        raise ArgumentTypeError(f"start: expected a velk.Result, got {type(start).__name__}")
    from ._place import _arrays  # the result's tables as the library's arrays
    return assemble(_core.scale_from(*call.matrix("start"), _arrays(start)), call)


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
    # A long table's or sparse matrix's entries, scaled as they are (codes
    # in `arguments` then hold the shape alone); None for a matrix.
    entries: Optional[Entries] = None

    def scaled(self) -> Dict[str, Any]:
        """The library's result of the call: scale of the matrix, or of the long table."""
        if self.entries is None:
            return _core.scale(*self.arguments)
        e = self.entries
        return _core.scale_sparse(e.legislators, e.rollcalls, e.rows, e.columns, e.codes, *self.arguments[1:])

    def matrix(self, what: str) -> Tuple[Any, ...]:
        """The arguments of a call that takes a matrix; a long table or sparse matrix is refused."""
        if self.entries is not None:
            raise InputError(f"{what}: takes a matrix of votes (or a DataFrame of legislators by roll calls); "
                             "a long table or a sparse matrix is scaled by velk.scale")
        return self.arguments


def prepare(votes: Any, names: Optional[Sequence[Any]], dims: Optional[int], polarity: Polarity,
            min_votes: Optional[int], lopsided_cutoff: Optional[float], iterations: Optional[int],
            sharpening_passes: Optional[int], seed: Optional[int], threads: Optional[int], coding: str,
            party: Union[None, str, Sequence[Any]] = None, arithmetic: Optional[str] = None) -> Prepared:
    """The checks and conversions of :func:`scale`'s arguments, for every
    call of the library. The settings' defaults and ranges are the
    library's: those not given (None) take its defaults."""
    entries: Optional[Entries] = None
    if is_long(votes) or is_sparse(votes):
        entries = long_entries(votes, names, party, coding) if isinstance(votes, pd.DataFrame) else \
            sparse_entries(votes, names, party, coding)
        row_names, row_labels, column_labels, party = entries.names, entries.row_labels, entries.column_labels, \
            entries.party
        codes = np.empty((entries.legislators, 0), dtype=np.int8)  # the shape alone: no matrix is laid out
    else:
        if isinstance(party, str):
            # The name of a column of the votes' DataFrame, which is then no roll call.
            if not isinstance(votes, pd.DataFrame) or party not in votes.columns:
                raise InputError(f"party: {party!r} names no column of the votes (a DataFrame's column, or give "
                                 "one label per legislator)")
            votes, party = votes.drop(columns=[party]), votes[party]
        codes, row_names, row_labels, column_labels = vote_codes(votes, names, coding)
    polarity1, polarity2 = _polarity_rows(polarity, row_names)
    given: Dict[str, Any] = {}
    for name, value in (("dims", dims), ("iterations", iterations), ("min_votes", min_votes),
                        ("sharpening_passes", sharpening_passes)):
        if value is not None:
            given[name] = _whole(value, name)
    if lopsided_cutoff is not None:
        given["lopsided_cutoff"] = _real(lopsided_cutoff, "lopsided_cutoff")
    if seed is not None:
        given["seed"] = _whole(seed, "seed", bits=64)
    given["polarity1"], given["polarity2"] = polarity1, polarity2
    if arithmetic is not None:
        if not isinstance(arithmetic, str):
            raise ArgumentTypeError(f"arithmetic: expected \"literal\" or \"members\", got {arithmetic!r}")
        given["arithmetic"] = arithmetic
    used = _core.options(given)
    settings = {
        "min_votes": used["min_votes"],
        "cutoff": float(used["lopsided_cutoff"]),
        "iterations": used["iterations"],
        "sharpen_passes": used["sharpening_passes"],
        "arithmetic": used["arithmetic"],
    }
    thread_count = 0 if threads is None else _whole(threads, "threads")
    groups = _groups(party, codes.shape[0] if codes.ndim == 2 else 0)

    encoded = [n.encode("utf-8", "surrogateescape") for n in row_names] if row_names is not None else []
    arguments = (codes, encoded, given, groups, thread_count)
    return Prepared(arguments, used["dims"], settings, (polarity1, polarity2), row_names, row_labels,
                    column_labels, names is not None, entries)


def assemble(core: Dict[str, Any], call: Prepared) -> Result:
    """The :class:`Result` of the library's result."""
    d, row_names, column_labels = call.dims, call.row_names, call.column_labels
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
    fitted = bool(core["fitted"])  # the library's rule (velk::fitted)
    _, _, errors, classified, correct, apre = core["fit"]
    fit = fit_dict(errors, classified, decimal(correct).item(), decimal(apre).item()) if fitted else \
        fit_dict(None, None, None, None)

    # The polarity legislators counted from 1 as the tables count: by the
    # place among the kept (`row`, the number fit.csv and a control file
    # give) and in the input (`input_row`).
    # (The library reports the rows that oriented the result, given or not.)
    row1, row2 = (int(r) for r in core["polarity_rows"])
    kept_row = legislators["row"]
    settings.update({
        "iterations_run": iterations_run if d > 1 else pd.NA,
        "polarity1": int(kept_row.iloc[row1]),
        "polarity2": int(kept_row.iloc[row2]),
        "polarity_input_rows": (row1 + 1, row2 + 1),
    })
    return Result(legislators, rollcalls, fit, decimal(core["eigenvalues"]), int(core["seed"]), d, settings,
                  phases)
