"""The command line's files: a fixed-column vote file, a finished run's folder."""

from __future__ import annotations

import os
import re
import shutil
import subprocess
import tempfile
from pathlib import Path
from typing import Any, Dict, List, Optional, Union

import numpy as np
import pandas as pd

from . import _core
from ._errors import Error, InputError
from ._result import FIT_COLUMNS, Result, fit_dict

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


def _export_command() -> str:
    command = os.environ.get("VELK_EXPORT") or shutil.which("velk-export")
    if not command:
        raise Error("read_run: the velk-export command was not found; install velk's commands "
                    "(cmake --install build) and put their folder on PATH, or set VELK_EXPORT to the command")
    return command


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


def read_run(directory: PathLike, members: Optional[PathLike] = None) -> Result:
    """Reads a finished command-line run's folder into a :class:`velk.Result`.

    The folder's files are read and checked by the velk-export command (which
    must be on PATH, or named by the VELK_EXPORT environment variable): the
    tables are the ones it writes, with the columns of the folder's
    members.csv (``full_name``, ``party``, ...) and rollcall_labels.csv
    beside the results, so numbers carry the digits of the run's files.
    The eigenvalues are the detailed log's (the first 20 at most); the
    phases are not read.

    Args:
        directory: the run's folder (the control file, the vote file, the
            three files of the run).
        members: another members.csv to join.

    Raises:
        velk.InputError: the folder is not a finished run, or its files do not
            belong together (velk-export's message).
        velk.Error: velk-export is not to be found.
    """
    folder = Path(directory)
    command = [_export_command(), os.fspath(folder)]
    if members is not None:
        command += ["--members", os.fspath(members)]
    with tempfile.TemporaryDirectory(prefix="velk-read-run-") as out:
        done = subprocess.run(command + ["-o", out], capture_output=True, text=True)
        if done.returncode != 0:
            message = done.stderr.strip().splitlines()
            raise InputError(message[-1] if message else f"velk-export ended with status {done.returncode}")
        return _read_tables(Path(out), folder / "VELK23.DAT")


def velk_version() -> str:
    """The library's release the module was built with."""
    return str(_core.version())
