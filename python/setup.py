"""Builds velk._core, the extension module, against an installed libvelk.

The static library is linked into the module, so the module needs no
libvelk.so at run time. It is found through pkg-config (velk.pc): set
VELK_PREFIX to the prefix velk was installed to (cmake --install build
--prefix PREFIX), or leave it unset to use the velk.pc that pkg-config
finds on its own (PKG_CONFIG_PATH).

Every build starts in a fresh scratch folder, removed afterwards, so that
nothing of an earlier build (an object, a module linked against another
libvelk.a) is reused: pip keeps no build/ folder here between installs.
"""

import atexit
import glob
import os
import shlex
import shutil
import subprocess
import sys
import tempfile

from pybind11.setup_helpers import Pybind11Extension, build_ext
from setuptools import setup


def _fail(message):
    sys.exit("velk: " + message)


def _pkg_config_env():
    env = dict(os.environ)
    prefix = os.environ.get("VELK_PREFIX")
    if not prefix:
        return env
    found = sorted(glob.glob(os.path.join(prefix, "lib*", "**", "velk.pc"), recursive=True))
    if not found:
        _fail(f"no velk.pc under VELK_PREFIX={prefix}; install velk there first "
              f"(cmake --install build --prefix {prefix})")
    env["PKG_CONFIG_PATH"] = os.pathsep.join(
        [os.path.dirname(found[0])] + [p for p in [env.get("PKG_CONFIG_PATH")] if p])
    return env


def _pkg_config(env, *args):
    try:
        out = subprocess.run(["pkg-config", *args, "velk"], env=env, check=True, capture_output=True, text=True)
    except FileNotFoundError:
        _fail("pkg-config is not installed (apt-get install pkg-config)")
    except subprocess.CalledProcessError as e:
        _fail("pkg-config finds no velk: set VELK_PREFIX to velk's install prefix "
              f"or add its lib/pkgconfig to PKG_CONFIG_PATH ({e.stderr.strip()})")
    return out.stdout.strip()


def _velk_extension():
    env = _pkg_config_env()
    libdir = _pkg_config(env, "--variable=libdir")
    archive = os.path.join(libdir, "libvelk.a")
    if not os.path.exists(archive):
        _fail(f"{archive} is missing: install velk with its static library")
    include_dirs, compile_args = [], []
    for flag in shlex.split(_pkg_config(env, "--cflags")):
        (include_dirs.append(flag[2:]) if flag.startswith("-I") else compile_args.append(flag))
    libraries, library_dirs, link_args = [], [], []
    for flag in shlex.split(_pkg_config(env, "--static", "--libs")):
        if flag == "-lvelk":
            continue  # the archive itself, below: never libvelk.so
        if flag.startswith("-l"):
            libraries.append(flag[2:])
        elif flag.startswith("-L"):
            library_dirs.append(flag[2:])
        else:
            link_args.append(flag)
    # The library's symbols stay inside the module.
    link_args.append("-Wl,--exclude-libs,ALL")
    return Pybind11Extension(
        "velk._core",
        ["ext/_core.cpp"],
        depends=[archive],
        include_dirs=include_dirs,
        extra_compile_args=compile_args,
        extra_objects=[archive],
        libraries=libraries,
        library_dirs=library_dirs,
        extra_link_args=link_args,
        cxx_std=17,
    )


def _scratch_build_folder():
    folder = tempfile.mkdtemp(prefix="velk-python-build-")
    atexit.register(shutil.rmtree, folder, ignore_errors=True)
    return folder


setup(ext_modules=[_velk_extension()], cmdclass={"build_ext": build_ext},
      options={"build": {"build_base": _scratch_build_folder()}})
