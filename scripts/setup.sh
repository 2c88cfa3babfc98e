#!/usr/bin/env bash
# Installs the Debian packages velk needs. As root it installs what is
# missing; otherwise it prints the one apt-get line to run.
#
#   scripts/setup.sh [PART...]
#
# With no part: what the build and the companion commands need (enough for
# the example). The parts add: r (the R package), python (the Python
# package), cluster (Slurm and munge, for the job-array path), tests (what
# the C++ suite needs besides: a frozen clock, clang for the fuzz targets, a
# browser and its driver for the report's page, clang-format for the layout
# check), all (every part; scripts/test.sh).
set -euo pipefail

packages=(
  g++ cmake make pkg-config
  libopenblas-openmp-dev
  libcairo2-dev libcli11-dev zlib1g-dev nlohmann-json3-dev
  # the C++ tests and benchmarks, built with the program by default
  libgtest-dev libbenchmark-dev libxml2-dev
)
r=(r-base-dev r-cran-rcpp r-cran-pscl r-cran-testthat r-cran-withr r-cran-codetools r-cran-matrix)
# for Debian's own interpreter, /usr/bin/python3
python=(python3-dev pybind11-dev python3-pybind11 python3-numpy python3-pandas python3-pytest
        python3-setuptools python3-wheel python3-pip python3-matplotlib python3-scipy)
cluster=(slurm-wlm munge)
tests=(faketime clang libclang-rt-14-dev clang-format chromium chromium-driver python3-selenium)
for part in "$@"; do
  case "$part" in
    r) packages+=("${r[@]}") ;;
    python) packages+=("${python[@]}") ;;
    cluster) packages+=("${cluster[@]}") ;;
    tests) packages+=("${tests[@]}") ;;
    all) packages+=("${r[@]}" "${python[@]}" "${cluster[@]}" "${tests[@]}") ;;
    *)
      echo "setup: unknown part '$part'; expected r, python, cluster, tests or all" >&2
      exit 2
      ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]} == 0)); then
  exit 0
fi
if [[ $(id -u) -eq 0 ]]; then
  echo "setup: installing ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
else
  echo "setup: missing packages; run:" >&2
  echo "  sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
