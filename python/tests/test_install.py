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


def shell_blocks(section: str):
    """The ```sh blocks of a section of the README, as lists of lines."""
    text = (REPO / "README.md").read_text()
    body = text.split(f"\n## {section}\n", 1)[1].split("\n## ", 1)[0]
    return [block.split("```", 1)[0].splitlines() for block in body.split("```sh\n")[1:]]


def test_the_readme_builds_the_library_without_the_cpp_tests_before_installing_it():
    [lines] = [b for b in shell_blocks("Python") if any("cmake --install" in line for line in b)]
    install = next(k for k, line in enumerate(lines) if "cmake --install" in line)
    configure = [line for line in lines[:install] if "cmake -S" in line]
    assert configure and all("-DVELK_TESTS=OFF" in c and "-DVELK_BENCH=OFF" in c for c in configure)
    assert any("cmake --build" in line for line in lines[:install + 1])
