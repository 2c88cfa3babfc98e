"""What the tests share: the bundled example, and command-line runs of it.

The tests run the installed module (scripts/test-python.sh puts it on
PYTHONPATH) and the installed velk and velk-export (on PATH); the install
prefix they came from is VELK_PREFIX.
"""

import os
import shutil
import subprocess
from pathlib import Path

import pytest

import velk

REPO = Path(__file__).resolve().parents[2]
EXAMPLE = REPO / "examples" / "s109"
VOTE_FORMAT = "(36A1,645I1)"
SEED = 4321
KENNEDY = 41  # row of the control files' polarity legislator (the 42nd kept; screening keeps all 102)


def command(name: str) -> str:
    found = shutil.which(name)
    if not found:
        pytest.fail(f"{name} is not on PATH (scripts/test-python.sh installs it)")
    return found


def install_prefix() -> Path:
    prefix = os.environ.get("VELK_PREFIX")
    if not prefix or not Path(prefix).is_dir():
        pytest.fail("VELK_PREFIX names no install prefix (scripts/test-python.sh sets it)")
    return Path(prefix)


@pytest.fixture(scope="session")
def s109():
    """The example's vote file as a DataFrame of codes."""
    return velk.read_vote_file(EXAMPLE / "s109.vot", VOTE_FORMAT, 36)


@pytest.fixture(scope="session")
def cli_run(tmp_path_factory):
    """cli_run(dims): the folder of a finished velk run on the example with
    VELK_SEED=SEED and a frozen clock (made once per dims)."""
    made = {}

    def run(dims: int) -> Path:
        if dims not in made:
            folder = tmp_path_factory.mktemp(f"cli{dims}d")
            shutil.copy(EXAMPLE / "s109.vot", folder)
            control = "VELKSTRT_2006.1d.DAT" if dims == 1 else "VELKSTRT_2006.DAT"
            shutil.copy(EXAMPLE / control, folder / "VELKSTRT_2006.DAT")
            env = dict(os.environ, VELK_SEED=str(SEED))
            done = subprocess.run([command("velk")], cwd=folder, env=env, capture_output=True, text=True)
            assert done.returncode == 0, done.stderr
            made[dims] = folder
        return made[dims]

    return run
