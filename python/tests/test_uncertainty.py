"""velk.bootstrap and velk.restarts against velk-boot: the same master seed
gives the summaries velk-boot run writes for a command-line run of the
example, value for value; the thread count changes nothing; the GIL is
let go; bad arguments raise."""

import shutil
import subprocess
import threading
import time

import numpy as np
import pandas as pd
import pytest

import velk
from conftest import EXAMPLE, KENNEDY, command


def same(ours, theirs, tolerance=0.0):
    a = np.asarray(ours, dtype=float)
    b = np.asarray(theirs, dtype=float)
    assert a.shape == b.shape
    assert np.array_equal(np.isnan(a), np.isnan(b))
    assert np.nanmax(np.abs(a - b), initial=0.0) <= tolerance


@pytest.mark.parametrize("dims,replicates,restarts,seed,method", [
    (2, 3, 2, 77, "rollcalls"), (1, 8, 1, 5, "rollcalls"), (2, 3, 1, 77, "calibrated"), (1, 4, 1, 5, "calibrated")])
def test_the_bootstrap_of_the_example_is_velk_boots(dims, replicates, restarts, seed, method, s109, cli_run,
                                                     tmp_path):
    # A copy of the run: the intervals may land beside it. A calibration of
    # two chambers of two replicates each.
    folder, plan, runs = tmp_path / "run", tmp_path / "boot", str(replicates + restarts)
    shutil.copytree(cli_run(dims), folder)
    subprocess.run([command("velk-boot"), "plan", str(folder), "-o", str(plan), "--method", method, "--chambers", "2",
                    "--chamber-replicates", "2", "--replicates", str(replicates), "--restarts", str(restarts),
                    "--seed", str(seed)], check=True, capture_output=True)
    subprocess.run([command("velk-boot"), "run", str(plan), "--parallel", runs, "--threads", "1"], check=True,
                   capture_output=True)
    ours = velk.bootstrap(s109, replicates, restarts, method=method, chambers=2, chamber_replicates=2, dims=dims,
                          polarity=KENNEDY, seed=seed, threads=int(runs))
    assert ours.master_seed == seed and ours.method == method

    def table(name):
        return pd.read_csv(plan / name, float_precision="round_trip")

    intervals = table("intervals.csv")
    L = ours.legislators
    columns = ["replicates"] + [f"{e}{k + 1}" for k in range(dims) for e in ("se", "lo", "hi")] + \
        (["rank_lo", "rank_hi"] if dims == 1 else [])
    assert list(L.columns[-len(columns):]) == columns
    for c in columns:  # doubles, written as the shortest text that reads back to them
        same(L[c].to_numpy(dtype=float, na_value=np.nan), intervals[c])
    for k in range(dims):  # the points are floats
        same(L[f"dim{k + 1}"], intervals[f"dim{k + 1}"], 1e-7)

    runs = table("restarts.csv")
    assert list(ours.restarts.columns) == list(runs.columns)
    for c in ("restart", "seed", "errors", "votes", "mean_distance", "max_distance", "kept"):
        same(ours.restarts[c], runs[c])
    assert ours.seed == int(runs.loc[runs["kept"], "seed"].iloc[0])
    assert ours.fit["errors"] == int(runs.loc[runs["kept"], "errors"].iloc[0])

    drawn = table("replicates.csv")
    assert list(ours.replicates.columns) == list(drawn.columns)
    for c in drawn.columns:
        same(ours.replicates[c], drawn[c], 1e-7 if c in ("correct", "apre") else 0.0)

    spread = table("rollcall_spread.csv")
    for c in spread.columns[2:]:
        same(ours.rollcalls[c].to_numpy(dtype=float, na_value=np.nan), spread[c])

    # A one-dimensional run draws no random number: the kept restart is the
    # run, so the intervals are beside it, and velk-export carries them, at
    # the three decimals of the run's own columns.
    if dims == 1:
        again = velk.read_run(folder)
        for c in columns:
            same(again.legislators[c].to_numpy(dtype=float, na_value=np.nan),
                 L[c].to_numpy(dtype=float, na_value=np.nan), 5e-4 + 1e-12)


def test_threads_change_nothing_and_the_gil_is_let_go(s109):
    ticks, running = [0], threading.Event()

    def tick():  # Python code that can only run while the call lets go of the GIL
        while not running.is_set():
            time.sleep(0.002)
            ticks[0] += 1

    ticker = threading.Thread(target=tick)
    ticker.start()
    try:
        one = velk.bootstrap(s109, 12, method="rollcalls", dims=1, polarity=KENNEDY, seed=9, threads=1)
    finally:
        running.set()
        ticker.join()
    three = velk.bootstrap(s109, 12, method="rollcalls", dims=1, polarity=KENNEDY, seed=9, threads=3)
    for a, b in [(one.legislators, three.legislators), (one.rollcalls, three.rollcalls),
                 (one.replicates, three.replicates), (one.restarts, three.restarts)]:
        pd.testing.assert_frame_equal(a, b)
    assert ticks[0] >= 50  # a call that held the GIL leaves a handful

    votes = s109.iloc[:, :120]
    kept = velk.restarts(votes, 3, iterations=2, seed=13, threads=1)
    again = velk.restarts(votes, 3, iterations=2, seed=13, threads=2)
    pd.testing.assert_frame_equal(kept.legislators, again.legislators)
    pd.testing.assert_frame_equal(kept.restarts, again.restarts)
    plain = velk.scale(votes, iterations=2, seed=13)
    assert kept.restarts["seed"].iloc[0] == 13 and kept.restarts["errors"].iloc[0] == plain.fit["errors"]
    assert kept.fit["errors"] == kept.restarts["errors"].min()
    assert kept.replicates is None and "se1" not in kept.legislators


def test_the_calibrated_bootstrap_is_the_default_the_same_at_any_thread_count_and_holds_the_plain_one(s109):
    def calibrated(threads):
        return velk.bootstrap(s109, 4, dims=1, chambers=2, chamber_replicates=3, seed=3, threads=threads)

    one, three = calibrated(1), calibrated(3)
    for a, b in [(one.legislators, three.legislators), (one.replicates, three.replicates)]:
        pd.testing.assert_frame_equal(a, b)
    assert one.method == "calibrated" and one.calibration == three.calibration
    assert one.calibration["chambers"] == 2 and one.calibration["rank_factor"] >= 1
    plain = velk.bootstrap(s109, 4, method="rollcalls", dims=1, seed=3, threads=3)
    assert plain.method == "rollcalls" and plain.calibration is None
    L, P = one.legislators, plain.legislators
    pd.testing.assert_series_equal(L["rank"], P["rank"])
    kept = L["kept"].to_numpy(dtype=bool)
    lo, hi = (L[c].to_numpy(dtype=float)[kept] for c in ("rank_lo", "rank_hi"))
    plo, phi = (P[c].to_numpy(dtype=float)[kept] for c in ("rank_lo", "rank_hi"))
    assert (lo <= plo).all() and (hi >= phi).all() and ((hi - lo) > (phi - plo)).any()
    assert "calibrated bootstrap: 4 replicates" in repr(one)


@pytest.mark.parametrize("call,error,message", [
    (lambda v: velk.bootstrap(v, 0), velk.InputError, "replicates: expected 1 or more, got 0"),
    (lambda v: velk.bootstrap(v, 2, 0), velk.InputError, "restarts: expected 1 or more, got 0"),
    (lambda v: velk.bootstrap(v, 2, method="plain"), velk.InputError,
     'method: expected rollcalls or calibrated, got "plain"'),
    (lambda v: velk.bootstrap(v, 2, method=2), TypeError, "method: expected"),
    (lambda v: velk.bootstrap(v, 2, chambers=0), velk.InputError, "chambers: expected 1 to 10000, got 0"),
    (lambda v: velk.bootstrap(v, 2, chamber_replicates=1), velk.InputError,
     "chamber replicates: expected 2 to 10000, got 1"),
    (lambda v: velk.restarts(v, 0), velk.InputError, "restarts: expected 1 or more, got 0"),
    (lambda v: velk.restarts(v, 2.5), TypeError, "n: expected a whole number"),
    (lambda v: velk.bootstrap(v, 2, dims=26), velk.InputError, "dimensions: expected 1 to 25, got 26"),
    (lambda v: velk.bootstrap(v, 2, seed=0), velk.InputError, "seed: expected 1 to 2147483646, got 0"),
    (lambda v: velk.bootstrap(v, 2, dimz=2), TypeError, "dimz"),
    (lambda v: velk.restarts(v, 2, min_votes=500), velk.InputError, "screening kept no legislator"),
])
def test_bad_arguments_raise(call, error, message, s109):
    with pytest.raises(error, match=message):
        call(s109.iloc[:, :40])


def test_the_picture_has_the_intervals(s109, tmp_path):
    import matplotlib

    parties = pd.read_csv(EXAMPLE / "members.csv")["party"].tolist()

    matplotlib.use("Agg")
    from matplotlib.collections import LineCollection

    for dims in (1, 2):
        b = velk.bootstrap(s109, 4, method="rollcalls", dims=dims, iterations=2, seed=3, threads=5)
        ax = b.plot(closest=1, color_by=parties)
        lines = [c for c in ax.collections if isinstance(c, LineCollection)]
        assert [len(c.get_segments()) for c in lines] == [102] * dims  # a bar, or a crosshair, each
        lines[0].figure.savefig(tmp_path / f"intervals{dims}.png")
        if dims == 1:  # a lane's legislators down the lane in the order of their ranks
            [points] = [c for c in ax.collections if not isinstance(c, LineCollection)]
            y = points.get_offsets()[:, 1]
            rank = b.legislators["rank"].to_numpy()
            for lane in (0, 1):
                mine = np.flatnonzero(np.round(y) == lane)
                assert len(mine) > 40 and (np.abs(y[mine] - lane) <= 0.35 + 1e-9).all()
                assert (np.diff(y[mine][np.argsort(rank[mine], kind="stable")]) < 0).all()
        bare = velk.scale(s109, dims=dims, iterations=2, seed=3)
        assert not [c for c in bare.plot().collections if isinstance(c, LineCollection)]


def test_restarts_and_the_bootstrap_pass_the_arithmetic_to_every_run(s109):
    # The example has abstentions, so the two arithmetics fit other planes;
    # restart 1 takes the master seed, so the kept run of one restart is
    # velk.scale's run with that seed, in the arithmetic asked for.
    options = dict(dims=2, iterations=2, polarity=KENNEDY, seed=41, threads=2)
    for arithmetic in ("literal", "members"):
        alone = velk.scale(s109, arithmetic=arithmetic, **options)
        kept = velk.restarts(s109, 1, arithmetic=arithmetic, **options)
        booted = velk.bootstrap(s109, 2, method="rollcalls", arithmetic=arithmetic, **options)
        for result in (kept, booted):
            assert result.fit == alone.fit
            same(result.legislators["dim2"], alone.legislators["dim2"])
            assert result.fit_table()["arithmetic"].iloc[0] == arithmetic
    literal = velk.bootstrap(s109, 2, method="rollcalls", **options)
    assert not np.array_equal(booted.legislators["se2"].to_numpy(float), literal.legislators["se2"].to_numpy(float))
    with pytest.raises(velk.InputError, match="arithmetic"):
        velk.restarts(s109, 1, arithmetic="fast")
