"""velk.restarts and velk.bootstrap: many scalings of the same votes in
process, for the best of several seeds and for the uncertainty of the points.

Both return the :class:`Result` of the kept run with the summaries added:
``restarts`` (and ``replicates``) as DataFrames, the bootstrap's intervals
as columns of ``legislators`` and the spread of every cut as columns of
``rollcalls``, under the names of velk-export and velk-boot's tables.
"""

from __future__ import annotations

from typing import Any, Dict, Optional, Sequence, Union

import numpy as np
import pandas as pd

from . import _core
from ._errors import ArgumentTypeError
from ._result import Result, decimal, own_index
from ._scale import Polarity, _whole, assemble, prepare, renamed


def _whole_numbers(values: Any) -> Any:
    """Whole numbers with NA where a value is missing (pandas' Int64)."""
    return pd.array(np.asarray(values, dtype=np.int64), dtype="Int64")


def _restart_table(core: Dict[str, Any]) -> pd.DataFrame:
    t = core["restarts"]
    return pd.DataFrame({
        "restart": np.asarray(t["restart"], dtype=np.int64), "seed": t["seed"], "errors": t["errors"],
        "votes": t["votes"], "correct": decimal(t["correct"]), "apre": decimal(t["apre"]),
        "mean_distance": t["mean_distance"], "max_distance": t["max_distance"],
        "kept": np.asarray(t["kept"], dtype=bool),
    })


def _with_uncertainty(result: Result, core: Dict[str, Any]) -> Result:
    result.restarts = _restart_table(core)
    result.master_seed = int(core["master_seed"])
    if "replicates" not in core:
        return result
    d = result.dims
    iv = core["intervals"]
    kept = result.legislators["kept"].to_numpy(dtype=bool)
    legislators = result.legislators
    replicates = _whole_numbers(iv["replicates"])
    replicates[~kept] = pd.NA
    legislators["replicates"] = replicates
    for k in range(d):
        legislators[f"se{k + 1}"] = iv["se"][:, k]
        legislators[f"lo{k + 1}"] = iv["lo"][:, k]
        legislators[f"hi{k + 1}"] = iv["hi"][:, k]
    if d == 1:
        legislators["rank_lo"] = iv["rank_lo"]
        legislators["rank_hi"] = iv["rank_hi"]

    spread = core["spread"]
    rollcalls = result.rollcalls
    count = _whole_numbers(spread["replicates"])
    count[~rollcalls["kept"].to_numpy(dtype=bool)] = pd.NA
    rollcalls["replicates"] = count
    # The direction of the normal and its interval are of two dimensions only.
    for column in ("rms_angle", "angle95") + (("angle", "angle_lo", "angle_hi") if d == 2 else ()):
        rollcalls[column] = spread[column]

    result.method = core["method"]
    if "calibration" in core:
        c = core["calibration"]
        result.calibration = {"chambers": int(c["chambers"]), "factors": [float(f) for f in c["factors"]],
                              "rank_factor": float(c["rank_factor"]),
                              "plain_coverage": [float(f) for f in c["plain_coverage"]],
                              "plain_rank_coverage": float(c["plain_rank_coverage"])}
    t = core["replicates"]
    result.replicates = pd.DataFrame({
        "replicate": np.asarray(t["replicate"], dtype=np.int64), "seed": t["seed"], "errors": t["errors"],
        "votes": t["votes"], "correct": decimal(t["correct"]), "apre": decimal(t["apre"]),
        "placed": np.asarray(t["placed"], dtype=np.int64), "shared": np.asarray(t["shared"], dtype=np.int64),
        "reflected": np.asarray(t["reflected"], dtype=bool), "rms_distance": t["rms_distance"],
    })
    own_index(legislators)
    own_index(rollcalls)
    return result


def restarts(votes: Any, n: int = 10, *, names: Optional[Sequence[Any]] = None, dims: Optional[int] = None,
             polarity: Polarity = None, min_votes: Optional[int] = None, lopsided_cutoff: Optional[float] = None,
             iterations: Optional[int] = None, sharpening_passes: Optional[int] = None, seed: Optional[int] = None,
             threads: Optional[int] = None, party: Union[None, str, Sequence[Any]] = None, coding: str = "auto",
             cutoff: Optional[float] = None, sharpen: Optional[int] = None, arithmetic: Optional[str] = None
             ) -> Result:
    """Scales the votes ``n`` times with seeds derived from one master seed
    and keeps the run with the fewest classification errors (ties: the
    lowest number).

    Args:
        votes: the votes, as for :func:`velk.scale`.
        n: restarts, 1 or more. Restart 1 takes the master seed itself, so
            it is :func:`velk.scale` with ``seed``.
        names, dims, polarity, min_votes, lopsided_cutoff, iterations,
            sharpening_passes, party, coding, arithmetic: the settings of
            :func:`velk.scale` (``cutoff`` and ``sharpen`` are older names);
            every run has them.
        seed: the master seed, 1 to 2147483646, from which every restart's
            seed follows; default: from the time of day (``master_seed``
            of the result says which).
        threads: threads for the whole call: as many runs side by side, one
            thread each (fewer runs than threads share them). Default: all
            cores (``OMP_NUM_THREADS`` when set), with as many runs side by
            side as the memory allows. The result never depends on it.

    Returns:
        The :class:`velk.Result` of the kept restart, with ``restarts``: a
        DataFrame with one row per restart (``restart``, ``seed``,
        ``errors``, ``votes``, ``correct``, ``apre``, ``mean_distance`` and
        ``max_distance`` of its points from the kept run's after alignment,
        ``kept``), and ``master_seed``.

    Raises:
        velk.InputError: as :func:`velk.scale`, or ``n`` below 1 (the
            failed restart is named).
        KeyboardInterrupt: Ctrl-C during the call, which then stops every
            run within moments.

    The call releases the GIL while it runs.
    """
    count = _whole(n, "n")
    lopsided_cutoff = renamed(lopsided_cutoff, cutoff, "cutoff")
    sharpening_passes = renamed(sharpening_passes, sharpen, "sharpen")
    call = prepare(votes, names, dims, polarity, min_votes, lopsided_cutoff, iterations, sharpening_passes, seed,
                   threads, coding, party, arithmetic)
    core = _core.restarts(*call.matrix("restarts"), count)
    return _with_uncertainty(assemble(core["result"], call), core)


def bootstrap(votes: Any, replicates: int = 100, restarts: int = 1, *, method: str = "calibrated",
              chambers: int = 4, chamber_replicates: int = 30, names: Optional[Sequence[Any]] = None,
              dims: Optional[int] = None, polarity: Polarity = None, min_votes: Optional[int] = None,
              lopsided_cutoff: Optional[float] = None, iterations: Optional[int] = None,
              sharpening_passes: Optional[int] = None, seed: Optional[int] = None, threads: Optional[int] = None,
              party: Union[None, str, Sequence[Any]] = None, coding: str = "auto", cutoff: Optional[float] = None,
              sharpen: Optional[int] = None, arithmetic: Optional[str] = None) -> Result:
    """The bootstrap over roll calls: ``replicates`` draws of the kept roll
    calls with replacement, each scaled with its own seed, turned onto the
    full-data result (the best of ``restarts`` restarts) by the orthogonal
    rotation or reflection that fits the legislators best, and summarised.
    The calibrated bootstrap (the default) then plants ``chambers`` chambers
    about the full-data result, runs the same bootstrap on each
    (``chamber_replicates`` replicates) and widens the intervals by the
    factor that makes them hold the planted truth (see docs/uncertainty.md).

    Every seed and every draw follows from the master seed, so the summaries
    depend on the votes, the settings and the master seed alone, and are
    those velk-boot writes for a command-line run of the same votes and
    settings with ``velk-boot plan RUN --seed SEED`` and the same
    ``--method``, ``--chambers`` and ``--chamber-replicates``.

    Args:
        votes: the votes, as for :func:`velk.scale`.
        replicates: bootstrap replicates, 1 or more.
        restarts: full-data restarts, 1 or more (1: the full-data run is
            :func:`velk.scale` with ``seed``).
        method: ``"calibrated"`` (the intervals to report) or
            ``"rollcalls"`` (the plain bootstrap over roll calls).
        chambers, chamber_replicates: the calibration's planted chambers
            (1 or more) and the replicates of each (2 or more).
        names, dims, polarity, min_votes, lopsided_cutoff, iterations,
            sharpening_passes, party, coding, arithmetic: the settings of
            :func:`velk.scale` (``cutoff`` and ``sharpen`` are older names);
            every run has them.
        seed: the master seed, 1 to 2147483646; default: from the time of
            day (``master_seed`` of the result says which).
        threads: threads for the whole call, as for :func:`velk.restarts`.

    Returns:
        The :class:`velk.Result` of the full-data run, with

        - ``legislators`` ending with ``replicates`` (those that placed him;
          a legislator a replicate's screening drops is not placed in it),
          then per dimension ``se1``, ``lo1``, ``hi1``, ``se2``, ... (the
          bootstrap standard error, and the 2.5% and 97.5% of the aligned
          replicates), in one dimension also ``rank_lo`` and ``rank_hi``:
          velk-export's columns; missing for a legislator screening removed;
        - ``rollcalls`` ending with ``replicates`` (those that drew it and
          fitted a cut), ``rms_angle`` and ``angle95`` (root mean square and
          95% quantile of the angle between a replicate's yea normal and the
          full-data one, degrees), in two dimensions ``angle`` (the normal's
          direction, counterclockwise from dimension 1), ``angle_lo`` and
          ``angle_hi``;
        - ``replicates``: a DataFrame with one row per replicate
          (``replicate``, ``seed``, ``errors``, ``votes``, ``correct``,
          ``apre``, ``placed``, ``shared``, ``reflected``,
          ``rms_distance``);
        - ``restarts`` and ``master_seed`` as from :func:`velk.restarts`.

        - ``method``, and ``calibration`` (its factors) when calibrated.

        :meth:`velk.Result.plot` draws the intervals. The plain ones measure
        how the points move with the choice of roll calls and hold the
        truth of small planted chambers for fewer than 95% of their
        legislators; the calibrated ones are widened to hold it.

    Raises:
        velk.InputError: as :func:`velk.scale`, another method, or a count
            out of range.
        KeyboardInterrupt: Ctrl-C during the call, which then stops every
            run within moments.

    The call releases the GIL while it runs.
    """
    replicate_count, restart_count = _whole(replicates, "replicates"), _whole(restarts, "restarts")
    lopsided_cutoff = renamed(lopsided_cutoff, cutoff, "cutoff")
    sharpening_passes = renamed(sharpening_passes, sharpen, "sharpen")
    call = prepare(votes, names, dims, polarity, min_votes, lopsided_cutoff, iterations, sharpening_passes, seed,
                   threads, coding, party, arithmetic)
    if not isinstance(method, str):
        raise ArgumentTypeError(f"method: expected \"rollcalls\" or \"calibrated\", got {method!r}")
    chamber_count = _whole(chambers, "chambers")
    chamber_replicate_count = _whole(chamber_replicates, "chamber_replicates")
    core = _core.bootstrap(*call.matrix("bootstrap"), replicate_count, restart_count, method, chamber_count,
                           chamber_replicate_count)
    return _with_uncertainty(assemble(core["result"], call), core)
