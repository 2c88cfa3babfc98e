#!/usr/bin/env bash
# Builds the Python module against the library and runs its tests.
#
# The project is built in build/ (or $VELK_BUILD; configured without the C++
# tests and benchmarks when it is not configured yet, as a user's build for
# Python is), installed into a scratch prefix, and the package in python/ is
# built from a copy with pip against that prefix (VELK_PREFIX, which the
# tests see too) into a scratch folder, with Debian's interpreter,
# /usr/bin/python3 (or $VELK_PYTHON), which is the one Debian's
# python3-numpy, -pandas, -pybind11 and -pytest serve.
# The tests run the installed module and the installed velk and velk-export.
# Exits non-zero on any failure; the scratch folder is removed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELK_BUILD:-"$root/build"}
python=${VELK_PYTHON:-/usr/bin/python3}
jobs=${VELK_JOBS:-8}

if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELK_TESTS=OFF -DVELK_BENCH=OFF >/dev/null
fi
cmake --build "$build" -j"$jobs" >/dev/null

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
cp -r "$root/python" "$scratch/src"
rm -rf "$scratch/src/build" "$scratch/src"/src/*.egg-info
VELK_PREFIX="$scratch/prefix" "$python" -m pip install --quiet --no-build-isolation --no-deps \
  --disable-pip-version-check --root-user-action=ignore --target "$scratch/site" "$scratch/src"

export PATH="$scratch/prefix/bin:$PATH" PYTHONPATH="$scratch/site" MPLBACKEND=Agg VELK_PREFIX="$scratch/prefix"
export OMP_NUM_THREADS=${OMP_NUM_THREADS:-2}
cd "$scratch"
"$python" -m pytest -q -p no:cacheprovider "$root/python/tests" "$@"
