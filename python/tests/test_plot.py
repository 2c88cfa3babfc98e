"""Result.plot draws with matplotlib; velk works without it."""

import subprocess
import sys

import matplotlib
import pandas as pd
import pytest

import velk
from conftest import EXAMPLE, KENNEDY

matplotlib.use("Agg")


@pytest.fixture(scope="module")
def parties():
    return pd.read_csv(EXAMPLE / "members.csv")["party"].tolist()


@pytest.mark.parametrize("dims", [1, 2])
def test_the_picture_has_the_groups_and_the_chosen_cuts(dims, s109, parties, tmp_path):
    r = velk.scale(s109, dims=dims, polarity=KENNEDY, iterations=3, seed=2)
    ax = r.plot(color_by=parties, closest=3, rollcalls=[600])
    ax.figure.savefig(tmp_path / "picture.png")
    assert (tmp_path / "picture.png").stat().st_size > 10_000
    if dims == 1:
        assert [t.get_text() for t in ax.get_yticklabels()] == ["R", "D", "Indep"]
        assert len(ax.lines) == 4  # the dashed cut ranks
        assert sum("600 yea" in t.get_text() for t in ax.texts) == 1
    else:
        assert [t.get_text() for t in ax.get_legend().get_texts()] == ["R (56)", "D (45)", "Indep (1)"]
        assert len([line for line in ax.lines if line.get_color() == "#333333"]) == 4
        assert sum(t.get_text() == "600" for t in ax.texts) == 1
    with pytest.raises(ValueError, match="removed by screening"):
        r.plot(rollcalls=[1])


WITHOUT = r"""
import sys
sys.modules["matplotlib"] = None  # as if it were not installed
import numpy as np
import velk
r = velk.scale(np.array([[1, 1, 6, 6], [1, 6, 6, 6], [6, 1, 1, 1], [6, 6, 1, 1]] * 3),
               min_votes=1, lopsided_cutoff=0.1, seed=3)
try:
    r.plot()
except ImportError as e:
    print("no plot:", e)
"""


def test_velk_works_without_matplotlib():
    done = subprocess.run([sys.executable, "-c", WITHOUT], capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    assert "no plot: Result.plot needs matplotlib (Debian: apt-get install python3-matplotlib)" in done.stdout
