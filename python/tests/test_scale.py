"""velk.scale against the command line, over every coding of the votes,
with screening, bad input, threads and Ctrl-C."""

import os
import signal
import subprocess
import sys
import threading
import time
from pathlib import Path

import numpy as np
import pandas as pd
import pytest

import velk
from conftest import EXAMPLE, KENNEDY, SEED, command

RECORD = 0.0005 + 1e-6  # the result file prints three decimals


def assert_close(ours: pd.Series, theirs: pd.Series, tolerance: float) -> None:
    a, b = ours.to_numpy(dtype=float, na_value=np.nan), theirs.to_numpy(dtype=float, na_value=np.nan)
    assert np.array_equal(np.isnan(a), np.isnan(b)), ours.name
    assert np.nanmax(np.abs(a - b), initial=0.0) <= tolerance, ours.name


@pytest.mark.parametrize("dims", [1, 2])
def test_the_example_as_the_command_line_scales_it(dims, s109, cli_run):
    polarity = KENNEDY if dims == 1 else "kennedy"
    ours = velk.scale(s109, dims=dims, polarity=polarity, seed=SEED, threads=2)
    theirs = velk.read_run(cli_run(dims))

    assert ours.seed == theirs.seed == SEED
    assert ours.fit["errors"] == theirs.fit["errors"] and ours.fit["votes"] == theirs.fit["votes"]
    for k in ("correct", "apre"):
        assert abs(ours.fit[k] - theirs.fit[k]) <= 0.000005 + 1e-7
    assert abs(ours.eigenvalues[:20] - theirs.eigenvalues).max() <= 0.00005 + 1e-6

    L, M = ours.legislators, theirs.legislators
    # one dimension: the result file prints the rank alone, the library has the point too
    assert [c for c in L.columns if dims == 2 or c != "dim1"] == list(M.columns)
    assert (L["name"].to_numpy() == M["name"].to_numpy()).all()
    for c in ("row", "errors", "votes", "input_row", "kept"):
        pd.testing.assert_series_equal(L[c].astype("Int64"), M[c].astype("Int64"))
    for c in ["correct"] + (["rank"] if dims == 1 else ["distance", "dim1", "dim2"]):
        assert_close(L[c], M[c], RECORD)

    R, S = ours.rollcalls, theirs.rollcalls
    assert list(R.columns) == list(S.columns)
    whole = ["row", "position", "yeas", "nays", "errors", "polarity", "kept"]
    real = ["pre"] + (["cut_rank"] if dims == 1 else ["cut", "normal1", "normal2"])
    if dims == 2:
        whole += ["legislators_below", "legislators_above"]
    for c in whole:
        pd.testing.assert_series_equal(R[c].astype("Int64"), S[c].astype("Int64"))
    for c in real:
        assert_close(R[c], S[c], RECORD)

    # The polarity legislator, a Democrat, lies left of the centre.
    assert L["dim1"].iloc[KENNEDY] <= 0
    assert ours.settings["polarity1"] == theirs.settings["polarity1"] == KENNEDY + 1

    # Both show the library's one-line summary, and the same one.
    f = ours.fit
    line = (f"{dims} dimension{'s' if dims > 1 else ''}; 102 of 102 legislators and {int(R['kept'].sum())} of 645 "
            f"roll calls kept; {f['errors']} errors in {f['votes']} votes ({100 * f['correct']:.1f}% correct, APRE "
            f"{f['apre']:.3f}); seed {SEED}; oriented by row {KENNEDY + 1} (KENNEDY")
    assert ours.summary_line() == theirs.summary_line()
    assert ours.summary_line().startswith(line), ours.summary_line()
    assert repr(ours).startswith("velk.Result: " + ours.summary_line())


def test_a_result_never_fitted_says_so_in_its_summary(s109):
    eigen = velk.scale(s109, dims=2, iterations=0, seed=3, threads=2)
    assert eigen.fit["errors"] is None
    assert "roll calls kept; not fitted (no iteration was run); seed 3; oriented by row " in repr(eigen)


@pytest.mark.parametrize("dims", [1, 2])
def test_predicted_votes_miss_exactly_the_errors(s109, cli_run, dims):
    ours = velk.scale(s109, dims=dims, polarity=KENNEDY, seed=SEED, threads=2)
    codes = s109.to_numpy()
    yea, nay = (codes >= 1) & (codes <= 3), (codes >= 4) & (codes <= 6)
    kept = ours.rollcalls["kept"].to_numpy(dtype=bool)
    errors = ours.rollcalls["errors"].to_numpy(dtype=float, na_value=np.nan)
    if dims == 1:
        # The cut on dim1, with the polarity, gives each roll call's errors
        # (cut_rank, the result file's, is that of the starting refinement).
        x = ours.legislators["dim1"].to_numpy()[:, None]
        cut = ours.rollcalls["cut1D"].to_numpy()[None, :]
        above = ours.rollcalls["polarity"].to_numpy(dtype=float, na_value=np.nan)[None, :] == 1
        wrong = (x < cut) & np.where(above, yea, nay) | (x > cut) & np.where(above, nay, yea)
        assert (wrong.sum(axis=0)[kept] == errors[kept]).all()
        # A run's folder holds ranks, not coordinates: its cuts are on the ranks.
        theirs = velk.read_run(cli_run(1)).rollcalls
        assert theirs["cut1D"].isna().all()
        assert theirs["cut1D_rank"].notna().to_numpy().tolist() == kept.tolist()
    predicted = ours.predicted_votes()
    assert list(predicted.index) == list(ours.legislators.index)
    assert list(predicted.columns) == list(ours.rollcalls.index)
    assert predicted.loc[:, ~kept].isna().all().all()
    misses = ours.residuals(s109)
    assert set(misses.stack().unique()) <= {-1, 0, 1}
    assert (misses.abs().sum().to_numpy()[kept] == errors[kept]).all()
    assert int(misses.abs().sum().sum()) == ours.fit["errors"]
    with pytest.raises(velk.InputError, match="votes: expected 102 legislators and 645 roll calls"):
        ours.residuals(s109.iloc[:, :10])


def test_to_csv_writes_the_export_layout(s109, cli_run, tmp_path):
    ours = velk.scale(s109, dims=2, polarity=KENNEDY, seed=SEED)
    written = ours.to_csv(tmp_path / "tables")
    assert [p.name for p in written] == ["legislators.csv", "rollcalls.csv", "fit.csv"]
    export = tmp_path / "export"
    subprocess.run([command("velk-export"), str(cli_run(2)), "-o", str(export)], check=True, capture_output=True)
    for name in ("legislators.csv", "rollcalls.csv", "fit.csv"):
        mine = (tmp_path / "tables" / name).read_text().splitlines()
        theirs = (export / name).read_text().splitlines()
        assert mine[0] == theirs[0], name
        assert len(mine) == len(theirs), name
    # A screened-out roll call as the export writes it.
    assert (tmp_path / "tables" / "rollcalls.csv").read_text().splitlines()[1] == \
        (export / "rollcalls.csv").read_text().splitlines()[1]
    again = pd.read_csv(tmp_path / "tables" / "legislators.csv")
    assert_close(again["dim1"], ours.legislators["dim1"].reset_index(drop=True), 0.0)


def word_table(codes: pd.DataFrame) -> pd.DataFrame:
    words = {1: "Yea", 6: "nay", 7: "present", 9: "NV", 0: np.nan}
    return codes.apply(lambda column: column.map(words))


def binary_table(codes: pd.DataFrame) -> pd.DataFrame:
    return codes.apply(lambda column: column.map({1: 1.0, 6: 0.0}))


@pytest.mark.parametrize("make, equivalent", [
    (word_table, lambda c: c),
    (binary_table, lambda c: c.where(c.isin([1, 6]), 0)),
    (lambda c: c.astype(object).where(c != 0, None).astype(str), lambda c: c),  # digits as text, "None" missing
], ids=["words-and-nan", "binary-1-0-nan", "digits-as-text"])
def test_other_codings_give_the_result_of_the_equivalent_codes(make, equivalent, s109):
    table = make(s109)
    if table.dtypes.iloc[0] == object:
        table = table.replace({"None": None})
    options = dict(dims=2, iterations=3, polarity=KENNEDY, seed=11)
    a = velk.scale(table, **options)
    b = velk.scale(equivalent(s109).to_numpy(), names=list(s109.index), **options)
    pd.testing.assert_frame_equal(a.legislators, b.legislators.set_axis(a.legislators.index))
    pd.testing.assert_frame_equal(a.rollcalls.reset_index(drop=True), b.rollcalls)
    assert a.fit == b.fit


def small_votes() -> pd.DataFrame:
    """Eight legislators on a line; SHORT votes twice only, and the roll
    calls r0, r1 and r7 have a single dissenter."""
    rows = ["11111111", "11111116", "11111166", "11111666", "11116666", "11166666", "66666666", "10600000"]
    names = ["A", "B", "C", "D", "E", "F", "G", "SHORT"]
    return pd.DataFrame([[int(c) for c in r] for r in rows], index=names, columns=[f"r{j}" for j in range(8)])


@pytest.mark.parametrize("dims", [1, 2])
def test_screened_out_rows_are_there_with_missing_results(dims):
    r = velk.scale(small_votes(), dims=dims, min_votes=2, lopsided_cutoff=0.2, iterations=2, seed=99)
    L, R = r.legislators, r.rollcalls
    assert list(L.index) == list(small_votes().index) and list(R.index) == [f"r{j}" for j in range(8)]
    assert L["kept"].tolist() == [True] * 7 + [False]
    short = L.loc["SHORT"]
    assert short["name"] == "SHORT" and short["input_row"] == 8
    assert short.drop(["name", "input_row", "kept"]).isna().all()
    assert L["row"].tolist()[:7] == list(range(1, 8))
    assert R["kept"].tolist() == [False, False, True, True, True, True, True, False]
    assert R.loc[["r0", "r1", "r7"]].drop(columns=["position", "kept", "label"]).isna().all().all()
    assert R.loc["r3", "yeas"] + R.loc["r3", "nays"] == 7
    assert len(r.eigenvalues) == 7


@pytest.mark.parametrize("votes, options, message", [
    (small_votes().replace({6: 11}), {}, "votes: row 'B', column 'r7': expected a vote code from 0 to 9"),
    (small_votes().astype(object).replace({6: "maybe"}), {}, "got 'maybe'"),
    (small_votes(), {"dims": 30}, "options: dimensions: expected 1 to 25, got 30"),
    (small_votes(), {"seed": 0}, "options: seed: expected 1 to 2147483646, got 0"),
    (small_votes(), {"polarity": "SHORT"}, "legislator row 7 (\"SHORT\") was removed by screening"),
    (small_votes(), {"polarity": "nobody"}, "polarity: no legislator's name contains 'nobody'"),
    (pd.DataFrame([[1, 1], [1, 1]]), {"min_votes": 0}, "screening kept no roll call"),
    (np.ones((3,)), {}, "votes: expected a two-dimensional table"),
], ids=["code", "word", "dims", "seed", "polarity-removed", "polarity-unknown", "nothing-left", "shape"])
def test_bad_input_raises_input_error_with_the_message(votes, options, message):
    settings = dict(min_votes=2, lopsided_cutoff=0.2, iterations=2, seed=99)
    settings.update(options)
    with pytest.raises(velk.InputError) as caught:
        velk.scale(votes, **settings)
    assert isinstance(caught.value, ValueError)
    assert message in str(caught.value)


def test_bad_files_raise_input_error(tmp_path):
    with pytest.raises(velk.InputError, match="cannot be opened"):
        velk.read_vote_file(tmp_path / "missing.vot", "(36A1,645I1)", 36)
    (tmp_path / "short.vot").write_text("AB 1x6\n")
    with pytest.raises(velk.InputError, match=r"short\.vot: line 1, column 5"):
        velk.read_vote_file(tmp_path / "short.vot", "(3A1,3I1)", 3)
    with pytest.raises(velk.InputError, match="VELKSTRT_2006.DAT"):
        velk.read_run(tmp_path)


def test_calls_in_two_threads_at_once_give_the_results_of_one_after_the_other(s109):
    calls = [dict(dims=2, seed=5, threads=1), dict(dims=2, seed=5, threads=3), dict(dims=3, seed=6)]
    alone = [velk.scale(s109, iterations=4, **c) for c in calls]

    results, ticks, running = [None] * len(calls), [0], threading.Event()

    def call(k):
        results[k] = velk.scale(s109, iterations=4, **calls[k])

    def tick():  # Python code that can only run while the calls let go of the GIL
        while not running.is_set():
            time.sleep(0.002)
            ticks[0] += 1

    workers = [threading.Thread(target=call, args=(k,)) for k in range(len(calls))]
    ticker = threading.Thread(target=tick)
    ticker.start()
    for w in workers:
        w.start()
    for w in workers:
        w.join()
    running.set()
    ticker.join()
    for a, b in zip(results, alone):
        pd.testing.assert_frame_equal(a.legislators, b.legislators)
        pd.testing.assert_frame_equal(a.rollcalls, b.rollcalls)
        assert a.fit == b.fit and a.seed == b.seed
    # threads=1 and threads=3 agree; the seed, not the thread count, decides
    pd.testing.assert_frame_equal(results[0].legislators, results[1].legislators)
    assert ticks[0] >= 100  # about 600 while the calls run; a call that held the GIL leaves a handful


INTERRUPTED = r"""
import signal, sys, time
import numpy as np
import velk

# Python answers SIGINT with KeyboardInterrupt unless SIGINT was ignored when
# it started, as it is for a suite run in the background: answer it anyway.
signal.signal(signal.SIGINT, signal.default_int_handler)

rng = np.random.default_rng(3)
points = rng.uniform(-1, 1, (400, 2))
normals = rng.normal(size=(6000, 2))
cuts = rng.uniform(-0.5, 0.5, 6000)
noise = rng.normal(scale=0.4, size=(400, 6000))
votes = np.where(points @ normals.T - cuts + noise > 0, 1, 6)
print("calling", flush=True)
try:
    velk.scale(votes, dims=2, iterations=200, seed=1)
    print("finished", flush=True)
except KeyboardInterrupt:
    print("interrupted", flush=True)
print("calling the bootstrap", flush=True)
try:
    velk.bootstrap(votes, 3, dims=2, iterations=200, seed=1, threads=2)
    print("finished", flush=True)
except KeyboardInterrupt:
    print("interrupted", flush=True)
r = velk.scale(votes[:50, :200], dims=2, iterations=2, seed=1)
print("afterwards", r.fit["votes"], flush=True)
"""


def test_ctrl_c_ends_a_long_call_with_keyboard_interrupt_and_python_goes_on(tmp_path):
    script = tmp_path / "interrupted.py"
    script.write_text(INTERRUPTED)
    child = subprocess.Popen([sys.executable, str(script)], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             text=True, env=dict(os.environ))
    watchdog = threading.Timer(90, child.kill)  # a call that does not stop fails the test, not the suite
    watchdog.start()
    lines, took = [], []
    try:
        for call in ("calling", "calling the bootstrap"):  # velk.scale, then many runs side by side
            assert child.stdout.readline().strip() == call
            time.sleep(1.0)  # well inside the call
            assert child.poll() is None
            sent = time.monotonic()
            child.send_signal(signal.SIGINT)
            lines.append(child.stdout.readline().strip())
            took.append(time.monotonic() - sent)
        rest, err = child.communicate(timeout=60)
    finally:
        watchdog.cancel()
        child.kill()
    assert lines == ["interrupted", "interrupted"], err
    assert max(took) < 5.0
    assert rest.strip() == "afterwards 10000"
    assert child.returncode == 0, err


def test_read_run_of_an_imported_folder_carries_members_and_labels(tmp_path):
    folder = tmp_path / "s109"
    subprocess.run([command("velk-import"), "matrix", str(Path(__file__).parents[2] / "examples/s109/s109.csv"),
                    "--party-column", "party", "--state-column", "state", "--id-column", "icpsr", "--dims", "1",
                    "-o", str(folder)], check=True, capture_output=True)
    subprocess.run([command("velk")], cwd=folder, check=True, capture_output=True, env=dict(os.environ, VELK_SEED="3"))
    r = velk.read_run(folder)
    L, R = r.legislators, r.rollcalls
    assert L.loc["KENNEDY (D MA)", "party"] == "D" and L.loc["KENNEDY (D MA)", "full_name"] == "KENNEDY (D MA)"
    assert list(R.index[:3]) == ["1", "2", "3"] and R.loc["2", "position"] == 2
    assert r.dims == 1 and r.fit["errors"] > 0 and len(r.eigenvalues) == 20
    assert r.plot(color_by="party", rollcalls=["2"]) is not None


def test_defaults_and_the_party_orientation_are_velk_imports_and_rs(tmp_path):
    """The same votes and party column through velk-import and velk (their
    defaults: more than 20 votes, a cutoff of 0.025, the first kept Democrat
    on the left) and through scale() with its defaults: the same signed
    coordinates with the same seed. R's velk() takes a rollcall's party
    column to the same rule (r/velk/tests/testthat/test-input.R)."""
    table = pd.read_csv(EXAMPLE / "s109.csv", index_col="name")
    folder = tmp_path / "run"
    subprocess.run([command("velk-import"), "matrix", str(EXAMPLE / "s109.csv"), "--party-column", "party",
                    "--state-column", "state", "--id-column", "icpsr", "-o", str(folder)],
                   check=True, capture_output=True)
    subprocess.run([command("velk")], cwd=folder, check=True, capture_output=True, env=dict(os.environ, VELK_SEED="5"))
    theirs = velk.read_run(folder)
    ours = velk.scale(table.drop(columns=["party", "state", "icpsr"]), party=table["party"], seed=5)

    democrats = np.flatnonzero((table["party"] == "D").to_numpy() & ours.legislators["kept"].to_numpy(dtype=bool))
    assert ours.settings["polarity_input_rows"] == (democrats[0] + 1, democrats[0] + 1)
    assert ours.settings["polarity1"] == theirs.settings["polarity1"]
    assert ours.fit["errors"] == theirs.fit["errors"]
    for c in ("dim1", "dim2"):
        assert_close(ours.legislators[c], theirs.legislators[c], RECORD)
    assert ours.legislators["dim1"].iloc[democrats[0]] <= 0
    # The party column by its name: the same call.
    named = velk.scale(table.drop(columns=["state", "icpsr"]), party="party", seed=5)
    pd.testing.assert_frame_equal(named.legislators, ours.legislators)
    with pytest.raises(velk.InputError, match="party: 'parti' names no column of the votes"):
        velk.scale(table, party="parti")
    # Without the party column the first kept legislator orients the run.
    plain = velk.scale(table.drop(columns=["party", "state", "icpsr"]), seed=5, iterations=1)
    first = int(np.flatnonzero(plain.legislators["kept"].to_numpy(dtype=bool))[0])
    assert plain.settings["polarity_input_rows"] == (first + 1, first + 1)


def test_older_names_of_settings_warn_and_give_the_same_call():
    new = velk.scale(small_votes(), dims=1, min_votes=2, lopsided_cutoff=0.2, sharpening_passes=3, seed=9)
    with pytest.warns(FutureWarning, match="cutoff is an older name of lopsided_cutoff"):
        old_cutoff = velk.scale(small_votes(), dims=1, min_votes=2, cutoff=0.2, sharpening_passes=3, seed=9)
    with pytest.warns(FutureWarning, match="sharpen is an older name of sharpening_passes"):
        old_sharpen = velk.scale(small_votes(), dims=1, min_votes=2, lopsided_cutoff=0.2, sharpen=3, seed=9)
    for old in (old_cutoff, old_sharpen):
        pd.testing.assert_frame_equal(old.legislators, new.legislators)
        assert old.settings == new.settings
    with pytest.raises(velk.InputError, match="lopsided_cutoff and cutoff: give one of them"):
        velk.scale(small_votes(), cutoff=0.2, lopsided_cutoff=0.2)
    with pytest.raises(velk.InputError, match="options: lopsidedCutoff: expected a minority share from 0 to below 0.5"):
        velk.scale(small_votes(), min_votes=2, lopsided_cutoff=0.5)
    assert velk._core.options({}) == {"dims": 2, "iterations": 10, "min_votes": 20,
                                      "lopsided_cutoff": pytest.approx(0.025), "sharpening_passes": 5,
                                      "arithmetic": "literal"}


def test_members_arithmetic_is_one_argument_recorded_in_the_fit_table(s109):
    ours = velk.scale(s109, dims=2, polarity=KENNEDY, seed=SEED, iterations=4, arithmetic="members")
    literal = velk.scale(s109, dims=2, polarity=KENNEDY, seed=SEED, iterations=4)
    assert ours.fit_table()["arithmetic"].iloc[0] == "members"
    assert literal.fit_table()["arithmetic"].iloc[0] == "literal"
    # s109 has abstentions, so the planes are fitted to other legislators.
    assert not np.array_equal(ours.legislators["dim2"].to_numpy(), literal.legislators["dim2"].to_numpy())
    for bad in ("fast", "Members"):
        with pytest.raises(velk.InputError, match="arithmetic"):
            velk.scale(s109, arithmetic=bad)
