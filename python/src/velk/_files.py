"""The command line's files: a fixed-column vote file, a finished run's folder."""

from __future__ import annotations

import os
import re
import warnings
from pathlib import Path
from typing import Any, Dict, List, Optional, Union

import numpy as np
import pandas as pd

from . import _core
from ._errors import InputError
from ._result import FIT_COLUMNS, Result, decimal, fit_dict, legislator_table, rollcall_table

PathLike = Union[str, "os.PathLike[str]"]

_ITEM = re.compile(r"\s*(\d*)\s*([A-Za-z]+)?\s*(\d*)(?:\.\d+)?\s*")


def _integer_items(fmt: str) -> int:
    """The integer (I) items of one pass through a record format such as
    "(36A1,645I1)", groups and repeat counts expanded."""
    text = fmt.strip()
    if not (text.startswith("(") and text.endswith(")")):
        raise ValueError("not in parentheses")
    body = re.sub(r"'[^']*'|\"[^\"]*\"", "", text[1:-1])

    def count(part: str) -> int:
        total, depth, start, items = 0, 0, 0, []
        for k, ch in enumerate(part + ","):
            if ch == "(":
                depth += 1
            elif ch == ")":
                depth -= 1
            elif ch in ",/" and depth == 0:
                items.append(part[start:k])
                start = k + 1
        for item in (i.strip() for i in items):
            if not item:
                continue
            group = re.fullmatch(r"(\d*)\s*\((.*)\)", item, re.S)
            if group:
                total += int(group.group(1) or 1) * count(group.group(2))
                continue
            m = _ITEM.fullmatch(item)
            if not m or not m.group(2):
                raise ValueError(f"item {item!r}")
            if m.group(2).upper() == "I":
                total += int(m.group(1) or 1)
        return total

    return count(body)


def read_vote_file(path: PathLike, format: str, name_length: int, roll_calls: Optional[int] = None) -> pd.DataFrame:
    """Reads a vote file of fixed columns as the command-line velk reads the
    file its control file names.

    Args:
        path: the vote file: one record per legislator, a name field, then
            one digit code per roll call.
        format: the record format, as line 4 of a control file, e.g.
            ``"(36A1,645I1)"``.
        name_length: characters of the name field (line 3, columns 16-20).
        roll_calls: vote codes per record (line 3, columns 6-10); default:
            the integer items of the format.

    Returns:
        A DataFrame of the digit codes (int8), legislators as rows indexed by
        their names (trailing blanks removed), roll calls as columns labelled
        by their positions 1, 2, ...; :func:`velk.scale` takes it as it is.

    Raises:
        velk.InputError: the file cannot be opened, the format cannot be
            parsed, or a record cannot be read (its line and column named).
    """
    if roll_calls is None:
        try:
            roll_calls = _integer_items(format)
        except ValueError:
            raise InputError(f"{os.fspath(path)}: cannot count the roll calls of the format {format!r}; "
                             "give roll_calls") from None
    codes, names = _core.read_votes(os.fsencode(path), format,
                                    int(name_length), int(roll_calls))
    index = pd.Index([n.decode("utf-8", "surrogateescape").rstrip(" ") for n in names], name="name")
    return pd.DataFrame(codes, index=index, columns=pd.RangeIndex(1, codes.shape[1] + 1, name="position"))


def _eigenvalues(detail_log: Path, kept: int) -> np.ndarray:
    """The eigenvalue table of the detailed log: the rows after the second
    solver-status record, numbered 1, 2, ... (at most 20)."""
    values: List[float] = []
    status = 0
    with open(detail_log, encoding="latin-1") as lines:
        for line in lines:
            if status < 2:
                status += line.startswith(" PERFORMANCE INDEX EIGENVALUE/VECTOR ROUTINE=")
                continue
            fields = line.split()
            if len(values) == 20 or len(fields) != 7 or fields[0] != str(len(values) + 1):
                break
            values.append(float(fields[1]))
    return np.array(values[:kept], dtype=np.float64)


# The columns of whole numbers in the tables, which pandas reads as float
# where one is missing (a row screening removed).
_LEGISLATOR_COUNTS = ["row", "errors", "votes", "replicates"]
_ROLLCALL_COUNTS = ["row", "yeas", "nays", "errors", "polarity", "legislators_below",
                    "legislators_above", "replicates"]


def _whole_numbers(table: pd.DataFrame, columns: List[str]) -> None:
    for c in columns:
        if c in table:
            table[c] = table[c].astype("Int64")


def _read_tables(folder: Path, eigenvalue_log: Optional[Path]) -> Result:
    """The Result of the three tables in a folder; the eigenvalues from the
    detailed log when there is one."""

    def table(name: str) -> pd.DataFrame:
        path = folder / name
        try:
            # The tables hold the shortest text that reads back to each value;
            # pandas' default parser can miss that value by a unit in the last place.
            return pd.read_csv(path, keep_default_na=False, na_values=["NA"],
                               dtype={"name": str, "full_name": str, "label": str}, float_precision="round_trip")
        except FileNotFoundError:
            raise InputError(f"{path}: does not exist; expected legislators.csv, rollcalls.csv and fit.csv "
                             "(velk-export's or Result.to_csv's)") from None
        except (ValueError, pd.errors.ParserError) as e:
            raise InputError(f"{path}: cannot be read as a table: {e}") from None

    legislators, rollcalls, fit = table("legislators.csv"), table("rollcalls.csv"), table("fit.csv")
    if len(fit) != 1 or "dims" not in fit or "seed" not in fit:
        raise InputError(f"{folder / 'fit.csv'}: expected one row with the columns of velk-export's fit.csv")
    _whole_numbers(legislators, _LEGISLATOR_COUNTS)
    _whole_numbers(rollcalls, _ROLLCALL_COUNTS)
    # Indexed as velk.scale indexes its tables: by the legislators' names and
    # the roll calls' labels (or positions).
    legislators.index = pd.Index(legislators["name"].fillna("") if "name" in legislators else None)
    if "label" in rollcalls:
        rollcalls.index = pd.Index(rollcalls["label"])
    elif "position" in rollcalls:
        rollcalls.index = pd.Index(rollcalls["position"])
    row: Dict[str, Any] = {c: fit[c].iloc[0] for c in FIT_COLUMNS if c in fit}
    dims = int(row["dims"])
    settings = {k: (None if pd.isna(v) else v.item() if hasattr(v, "item") else v) for k, v in row.items()
                if k not in ("errors", "votes", "correct", "apre", "seed", "dims", "fitted")}
    fitted = bool(row.get("fitted", True))
    result_fit = fit_dict(row.get("errors"), row.get("votes"), row.get("correct"), row.get("apre")) if fitted else \
        fit_dict(None, None, None, None)
    kept = int(row["legislators_kept"]) if "legislators_kept" in row else len(legislators)
    eigenvalues = _eigenvalues(eigenvalue_log, kept) if eigenvalue_log is not None and eigenvalue_log.exists() \
        else np.array([], dtype=np.float64)
    return Result(legislators, rollcalls, result_fit, eigenvalues, int(row["seed"]), dims, settings)


def read_tables(directory: PathLike) -> Result:
    """Reads the three tables of a result back into a :class:`velk.Result`:
    legislators.csv, rollcalls.csv and fit.csv as :meth:`velk.Result.to_csv`
    or velk-export writes them.

    Whole numbers come back as whole numbers (pandas' Int64, with ``<NA>``
    for a row that screening removed), where ``pd.read_csv`` gives floats
    for a column with a missing value; ``kept`` and the other columns as
    written. The eigenvalues are read from the folder's detailed log
    (VELK23.DAT) when it has one, else they are empty; the phases are not
    in the tables.

    Raises:
        velk.InputError: a table is missing or cannot be read.
    """
    folder = Path(directory)
    return _read_tables(folder, folder / "VELK23.DAT")


def _text(value: bytes) -> str:
    return value.decode("utf-8", "surrogateescape")


def _cells(rows: List[List[bytes]], columns: int) -> List[List[Optional[str]]]:
    """A table's cells as text, None where a row has none (a record the
    table does not name, a missing value written NA)."""
    out: List[List[Optional[str]]] = []
    for row in rows:
        cells = [_text(c) for c in row] if len(row) == columns else [None] * columns
        out.append([None if c == "NA" else c for c in cells])
    return out


def _column(values: List[Optional[str]], text: bool) -> pd.Series:
    """A column of a folder's table as pandas reads such a column from a
    file: numbers where every value is one, else text."""
    column = pd.Series(values, dtype=object)
    if not text:
        try:
            return pd.to_numeric(column)
        except (ValueError, TypeError):
            pass
    return column


def read_run(directory: PathLike, members: Optional[PathLike] = None) -> Result:
    """Reads a finished command-line run's folder into a :class:`velk.Result`.

    The library reads the folder (``velk::readRun``) and checks that its
    files belong together; the tables are :func:`velk.scale`'s, with the
    values at the precision of the run's files (three decimals), and the
    columns of the folder's members.csv (``full_name``, ``party``, ...) and
    rollcall_labels.csv beside the results. In one dimension the folder
    holds the final ranks, not the coordinates: there is no ``dim1`` column
    and ``cut1D`` is NaN, while ``cut1D_rank`` gives each roll call's
    errors on the ranks. The eigenvalues are the detailed log's; the phases
    are not in the folder.

    Args:
        directory: the run's folder (the control file, the vote file, the
            three files of the run).
        members: another members.csv to join.

    Raises:
        velk.InputError: the folder is not a finished run, or its files do not
            belong together (one line naming the file and the line).
    """
    folder = Path(directory)
    core = _core.read_run(os.fsencode(folder), os.fsencode(members) if members is not None else b"")
    names = [_text(n) for n in core["names"]]
    d = int(core["dimensions"])
    legislators = legislator_table(core, names, names)
    if d == 1:
        legislators = legislators.drop(columns=["dim1"])
    rollcalls = rollcall_table(core, None)
    fitted = bool(core["fitted"])
    if not fitted:  # planes never fitted: no errors, no PRE, no cut to speak of
        for c in ("errors", "votes"):
            legislators[c] = pd.array([pd.NA] * len(legislators), dtype="Int64")
        legislators["correct"] = np.nan
        for c in ("errors", "polarity", "legislators_below", "legislators_above"):
            rollcalls[c] = pd.array([pd.NA] * len(rollcalls), dtype="Int64")
        for c in ["pre", "cut"] + [f"normal{k + 1}" for k in range(d)]:
            rollcalls[c] = np.nan

    # members.csv's columns beside the results (its name as full_name; its
    # own row numbers are the tables' input_row and row).
    member_columns = [_text(c) for c in core["member_columns"]]
    member_cells = _cells(core["members"], len(member_columns))
    for k, c in enumerate(member_columns):
        if c in ("row", "kept_row"):
            continue
        name = "full_name" if c == "name" else c
        legislators[name] = _column([row[k] for row in member_cells], text=name == "full_name").to_numpy()
    label_columns = [_text(c) for c in core["label_columns"]]
    label_cells = _cells(core["rollcall_labels"], len(label_columns))
    for k, c in enumerate(label_columns):
        rollcalls[c] = _column([row[k] for row in label_cells], text=c == "label").to_numpy()
    # velk-boot's intervals beside the run, when they are about it.
    if len(core["interval_kept"]) == len(legislators):
        present = np.asarray(core["interval_kept"], dtype=bool)
        legislators["replicates"] = np.where(present, core["interval_replicates"], 0)
        legislators["replicates"] = legislators["replicates"].astype("Int64").where(present, pd.NA)
        for k in range(d):
            for e in ("se", "lo", "hi"):
                legislators[f"{e}{k + 1}"] = np.asarray(core[f"interval_{e}"])[:, k]
        if d == 1:
            legislators["rank_lo"] = np.asarray(core["interval_rank_lo"])
            legislators["rank_hi"] = np.asarray(core["interval_rank_hi"])
    _whole_numbers(legislators, _LEGISLATOR_COUNTS)
    _whole_numbers(rollcalls, _ROLLCALL_COUNTS)
    rollcalls.index = pd.Index(rollcalls["label"] if "label" in rollcalls else rollcalls["position"])

    used = core["settings"]
    kept = legislators["kept"].to_numpy(dtype=bool)
    kept_row = legislators["row"]

    def polarity(row: Optional[int]) -> Any:
        return int(kept_row.iloc[row]) if row is not None else 0

    mean_distance = float(decimal(core["mean_distance"]))
    settings: Dict[str, Any] = {
        "title": _text(core["title"]),
        "vote_file": _text(core["vote_file"]),
        "legislators_read": len(legislators),
        "legislators_kept": int(kept.sum()),
        "rollcalls_read": len(rollcalls),
        "rollcalls_kept": int(rollcalls["kept"].sum()),
        "min_votes": int(used["min_votes"]),
        "cutoff": float(decimal(used["lopsided_cutoff"])),
        "iterations": int(used["iterations"]),
        "iterations_run": None if d == 1 else int(core["iterations_run"]),
        "sharpen_passes": int(used["sharpening_passes"]),
        "polarity1": polarity(used["polarity1"]),
        "polarity2": polarity(used["polarity2"]),
        "mean_distance": None if np.isnan(mean_distance) or not fitted else mean_distance,
        "run_date": _text(core["run_date"]),
        "arithmetic": str(used["arithmetic"]),
    }
    _, _, errors, classified, correct, apre = core["fit"]
    result_fit = fit_dict(errors, classified, decimal(correct).item(), decimal(apre).item()) if fitted else \
        fit_dict(None, None, None, None)
    for warning in core["warnings"]:
        warnings.warn(_text(warning), stacklevel=2)
    return Result(legislators, rollcalls, result_fit, decimal(core["eigenvalues"]), int(core["seed"]), d, settings)


def velk_version() -> str:
    """The library's release the module was built with."""
    return str(_core.version())
