"""pip builds the module afresh on every install: one against a libvelk.a
that is not an archive fails, even from a source folder an earlier install
built in, and leaves nothing behind in it."""

import os
import shutil
import subprocess
import sys

from conftest import REPO, install_prefix


def pip_install(source, prefix, target):
    return subprocess.run(
        [sys.executable, "-m", "pip", "install", "--quiet", "--no-build-isolation", "--no-deps",
         "--disable-pip-version-check", "--root-user-action=ignore", "--target", str(target), str(source)],
        env={**os.environ, "VELK_PREFIX": str(prefix)}, capture_output=True, text=True)


def test_a_reinstall_links_the_library_it_is_given(tmp_path):
    source = tmp_path / "python"
    shutil.copytree(REPO / "python", source, ignore=shutil.ignore_patterns("build", "*.egg-info", "__pycache__"))
    good = pip_install(source, install_prefix(), tmp_path / "good")
    assert good.returncode == 0, good.stderr
    assert (tmp_path / "good" / "velk" / "__init__.py").exists()
    assert not (source / "build").exists()  # nothing of the build is kept for the next one

    broken = tmp_path / "prefix"
    shutil.copytree(install_prefix(), broken, symlinks=True)
    [archive] = broken.rglob("libvelk.a")
    archive.write_text("not an archive\n")
    again = pip_install(source, broken, tmp_path / "again")
    assert again.returncode != 0
    assert "libvelk.a" in again.stderr
    assert not (tmp_path / "again" / "velk").exists()
