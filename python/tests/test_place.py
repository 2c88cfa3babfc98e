"""velk.place_rollcalls, velk.place_legislators and velk.turn: the run's own
roll calls and legislators placed against it do as well as its records, a
known turn is found again, Python and velk-place give the same numbers on
the same run folder, and bad input raises InputError."""

import subprocess

import numpy as np
import pandas as pd
import pytest

import velk
from conftest import KENNEDY, SEED, command


@pytest.fixture(scope="module")
def fitted(s109):
    return velk.scale(s109, dims=2, polarity=KENNEDY, seed=SEED, threads=2)


def test_the_runs_own_rollcalls_and_legislators_do_as_well_as_its_records(s109, fitted):
    placed = velk.place_rollcalls(fitted, s109, threads=2)
    kept = fitted.rollcalls["kept"].to_numpy()
    assert placed["placed"].to_numpy()[kept].all()
    ours = placed["errors"].to_numpy(dtype=float, na_value=np.nan)[kept]
    theirs = fitted.rollcalls["errors"].to_numpy(dtype=float, na_value=np.nan)[kept]
    assert (ours <= theirs).all()
    assert ours.sum() <= theirs.sum()
    assert placed.attrs["fit"]["errors"] == placed["errors"].sum()  # the roll calls screening removed too
    assert placed.attrs["notes"] == []

    members = velk.place_legislators(fitted, s109, threads=2)
    assert members["placed"].all()
    assert members["errors"].sum() <= fitted.legislators["errors"].sum()
    assert list(members["name"]) == list(fitted.legislators["name"])


def test_a_known_turn_is_found_and_changes_no_count(fitted):
    # The copy: a quarter turn with a reflection, x' = (y, x).
    reference = pd.DataFrame({"name": fitted.legislators["name"], "a": fitted.legislators["dim2"],
                              "b": fitted.legislators["dim1"]})
    turned, info = velk.turn(fitted, reference)
    assert info["reflected"] and info["shared"] == 102
    np.testing.assert_allclose(info["rotation"], [[0, 1], [1, 0]], atol=1e-6)
    assert min(info["correlation"]) > 0.99999
    np.testing.assert_allclose(turned.legislators["dim1"], fitted.legislators["dim2"], atol=1e-6)
    np.testing.assert_allclose(turned.legislators["dim2"], fitted.legislators["dim1"], atol=1e-6)
    assert (turned.rollcalls["errors"] == fitted.rollcalls["errors"]).all()
    assert turned.fit == fitted.fit
    assert (turned.rollcalls["normal1"].dropna() >= 0).all()


def test_python_and_the_command_give_the_same_numbers(s109, cli_run, tmp_path):
    folder = cli_run(2)
    run = velk.read_run(folder)
    week = s109.iloc[:, 600:]
    week.to_csv(tmp_path / "week.csv", index_label="name")
    ours = velk.place_rollcalls(run, week, threads=2)
    done = subprocess.run([command("velk-place"), "rollcalls", str(folder), str(tmp_path / "week.csv"), "-o",
                           str(tmp_path / "placed.csv")], capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    theirs = pd.read_csv(tmp_path / "placed.csv")
    assert list(theirs["placed"]) == list(ours["placed"])
    placed = ours["placed"].to_numpy()
    assert list(theirs["errors"][placed].astype(int)) == list(ours["errors"][placed].astype(int))
    np.testing.assert_allclose(theirs["cut"][placed], ours["cut"][placed], atol=1e-6)
    np.testing.assert_allclose(theirs["normal1"][placed], ours["normal1"][placed], atol=1e-6)


def test_bad_input_raises_input_error(s109, fitted):
    strangers = s109.copy()
    strangers.index = ["Z" + str(n) for n in strangers.index]
    with pytest.raises(velk.InputError, match="no row of the votes is a legislator"):
        velk.place_rollcalls(fitted, strangers)
    with pytest.raises(velk.InputError, match="the votes have 10 roll calls and the result 645"):
        velk.place_legislators(fitted, s109.iloc[:, :10])
    with pytest.raises(velk.InputError, match="2 dimensions and the reference 1"):
        velk.turn(fitted, pd.DataFrame({"name": fitted.legislators["name"], "a": fitted.legislators["dim1"]}))
