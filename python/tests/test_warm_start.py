"""velk.scale(..., start=result) against the library: the example's warm
start gives, value for value, the library's own reference in
tests/data/warm-start-s109 (which the library's tests keep equal to what
velk::scale(votes, options, start) gives), so Python, R and C++ agree."""

import numpy as np
import pandas as pd
import pytest

import velk
from conftest import KENNEDY, REPO

REFERENCE = REPO / "tests" / "data" / "warm-start-s109"


def as_floats(values) -> np.ndarray:
    """Values as the single-precision numbers the library holds (a table's
    decimals and the reference's digits both read back as them)."""
    return np.asarray(pd.array(values, dtype="Float64").to_numpy(dtype=np.float64, na_value=np.nan),
                      dtype=np.float32)


def expect_same_floats(ours, theirs, what: str) -> None:
    a, b = as_floats(ours), as_floats(theirs)
    assert np.array_equal(a, b, equal_nan=True), f"{what}: first difference at row {np.flatnonzero(a != b)[:1]}"


@pytest.mark.parametrize("threads", [1, 3])
def test_a_warm_start_gives_the_librarys_numbers(s109, threads):
    earlier = velk.scale(s109, dims=2, polarity=KENNEDY, seed=4321, iterations=3, threads=2)
    warm = velk.scale(s109, dims=2, polarity=KENNEDY, seed=4321, iterations=3, threads=threads, start=earlier)

    legislators = pd.read_csv(REFERENCE / "legislators.csv", keep_default_na=False, na_values=[""])
    ours = warm.legislators
    assert list(ours["name"]) == list(legislators["name"])
    assert list(ours["kept"]) == list(legislators["kept"] == 1)
    for k in (1, 2):
        expect_same_floats(ours[f"dim{k}"], legislators[f"dim{k}"], f"dim{k}")
    assert list(ours["errors"].astype(int)) == list(legislators["errors"].astype(int))

    rollcalls = pd.read_csv(REFERENCE / "rollcalls.csv")
    ours = warm.rollcalls
    kept = rollcalls["kept"].to_numpy() == 1
    assert list(ours["kept"]) == list(kept)
    for column in ("normal1", "normal2", "cut"):
        expect_same_floats(ours[column][kept], rollcalls[column][kept], column)
    assert list(ours["errors"][kept].astype(int)) == list(rollcalls["errors"][kept].astype(int))

    fit = pd.read_csv(REFERENCE / "fit.csv").iloc[0]
    assert (warm.fit["errors"], warm.fit["votes"]) == (fit["errors"], fit["votes"])
    expect_same_floats([warm.fit["correct"], warm.fit["apre"]], [fit["correct"], fit["apre"]], "fit")
