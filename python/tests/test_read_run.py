"""velk.read_run through the library's reader: the values exactly as the
run's files print them, the run's settings, and a folder whose files do not
belong together refused with the file and the line."""

import shutil

import numpy as np
import pytest

import velk


@pytest.mark.parametrize("dims", [1, 2])
def test_the_values_are_the_run_files_own(cli_run, dims):
    r = velk.read_run(cli_run(dims))
    L, R = r.legislators, r.rollcalls
    kept = L["kept"].to_numpy(dtype=bool)
    printed = ["correct"] + (["rank"] if dims == 1 else ["distance", "dim1", "dim2"])
    for c in printed + ["pre"] + (["cut_rank", "cut1D_rank"] if dims == 1 else ["cut", "normal1", "normal2"]):
        table = R if c in R else L
        v = table[c].to_numpy(dtype=float, na_value=np.nan)
        v = v[~np.isnan(v)]
        assert v.size > 0, c
        assert np.array_equal(v, np.round(v, 3)), c  # three decimals, no float tail
    assert L.loc[kept, "errors"].sum() == r.fit["errors"]  # the same misclassified votes, by legislator
    assert R.loc[R["kept"], "errors"].sum() == r.fit["errors"]
    s = r.settings
    assert (s["min_votes"], s["cutoff"], s["sharpen_passes"], s["iterations"]) == (20, 0.025, 5, 10)
    assert s["polarity1"] == 42 and s["arithmetic"] == "literal"
    assert s["iterations_run"] == (None if dims == 1 else 10)


@pytest.mark.parametrize("file,change,message", [
    ("VELK25.DAT", lambda t: " 21 DECEMBER  2026  10.17.42.00." + t[t.index("\n"):],
     r"VELK25\.DAT:1: the result file is of another run"),
    ("VELKSTRT_2006.DAT", lambda t: t.replace("  645   10", "  645    9", 1),
     r"VELKSTRT_2006\.DAT:3: nIterations \(columns 11-15\) is '9'"),
    ("VELK21.DAT", lambda t: t[:t.index("ELAPSED TIME")], r"VELK21\.DAT: has no closing records"),
])
def test_a_folder_whose_files_disagree_is_refused(cli_run, tmp_path, file, change, message):
    folder = tmp_path / "run"
    shutil.copytree(cli_run(2), folder)
    path = folder / file
    path.write_text(change(path.read_text(encoding="latin-1")), encoding="latin-1")
    with pytest.raises(velk.InputError, match=message) as caught:
        velk.read_run(folder)
    assert str(caught.value).startswith(str(folder))
    assert "\n" not in str(caught.value)
