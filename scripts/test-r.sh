#!/usr/bin/env bash
# Builds and tests the R package r/velk against this tree's library:
# builds the library if needed (a build folder not configured yet is
# configured without the C++ tests and benchmarks, as a user's build for R
# is), installs it (static library, header,
# velk.pc) into a scratch prefix, builds the package against it through
# VELK_PREFIX, installs it into a scratch R library, runs its tests there
# (end to end against this build's velk and velk-export) and then
# R CMD check --no-manual. Exits non-zero on any failure, on a check
# WARNING or ERROR, and on a NOTE of a function or variable the code uses
# that is neither the package's nor imported (it would be missing in a
# session without that package attached).
#
#   scripts/test-r.sh [BUILD_DIR]     (default: build/)
#
# The pictures the tests draw are kept in BUILD_DIR/r-plots (or
# $VELK_PLOT_DIR) to be looked at.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build"}
build=$(mkdir -p "$build" && cd "$build" && pwd)

for tool in R Rscript pkg-config; do
  if ! command -v "$tool" >/dev/null; then
    echo "test-r: $tool not found; run scripts/setup.sh" >&2
    exit 1
  fi
done

lean=()
[[ -f "$build/CMakeCache.txt" ]] || lean=(-DVELK_TESTS=OFF -DVELK_BENCH=OFF)
"$root/scripts/build.sh" "$build" ${lean[@]+"${lean[@]}"}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix
for component in static development; do
  cmake --install "$build" --prefix "$prefix" --component "$component" >/dev/null
done
export VELK_PREFIX=$prefix

# The package as R CMD build makes it, so that the tests and the check see
# what a user would install.
(cd "$scratch" && R CMD build --no-build-vignettes "$root/r/velk" >build.log 2>&1) || {
  cat "$scratch/build.log" >&2
  echo "test-r: R CMD build failed" >&2
  exit 1
}
tarball=$(ls "$scratch"/velk_*.tar.gz)
mkdir "$scratch/lib"
R CMD INSTALL --no-test-load -l "$scratch/lib" "$tarball" >"$scratch/install.log" 2>&1 || {
  cat "$scratch/install.log" >&2
  echo "test-r: R CMD INSTALL failed" >&2
  exit 1
}

export VELK_BIN=$build/velk
export VELK_EXPORT=$build/src/tools/velk-export
export VELK_IMPORT=$build/src/tools/velk-import
export VELK_BOOT=$build/src/tools/velk-boot
export VELK_SOURCE_DIR=$root
export VELK_TEST_STRICT=1
export VELK_PLOT_DIR=${VELK_PLOT_DIR:-$build/r-plots}
mkdir -p "$VELK_PLOT_DIR"

echo "test-r: tests of the installed package"
R_LIBS=$scratch/lib Rscript -e '
  library(testthat)
  options(testthat.progress.max_fails = 1000)
  result <- as.data.frame(test_dir(file.path(Sys.getenv("VELK_SOURCE_DIR"), "r/velk/tests/testthat"),
                                   package = "velk", load_package = "installed",
                                   reporter = "summary", stop_on_failure = FALSE))
  failed <- sum(result$failed) + sum(result$error)
  cat(sprintf("%d passed, %d failed, %d skipped\n", sum(result$passed), failed, sum(result$skipped)))
  if (failed > 0 || sum(result$skipped) > 0) quit(status = 1)
'
echo "test-r: pictures in $VELK_PLOT_DIR"

echo "test-r: R CMD check --no-manual"
# The check looks up the package's dependencies in the CRAN index of the
# repositories option; an empty local repository keeps it off the network.
mkdir -p "$scratch/repo/src/contrib"
: >"$scratch/repo/src/contrib/PACKAGES"
echo "options(repos = c(CRAN = \"file://$scratch/repo\"))" >"$scratch/Rprofile"
status=0
(cd "$scratch" && R_PROFILE=$scratch/Rprofile R_LIBS=$scratch/lib \
  R CMD check --no-manual "$tarball" >check.log 2>&1) || status=$?
if ((status != 0)) || grep -Eq '^Status: .*(WARNING|ERROR)' "$scratch/check.log" ||
  grep -Eq 'no visible (global function definition|binding for global variable)' "$scratch/check.log"; then
  cat "$scratch/check.log" >&2
  for log in "$scratch"/velk.Rcheck/00install.out "$scratch"/velk.Rcheck/tests/testthat.Rout.fail; do
    [[ -f "$log" ]] && tail -40 "$log" >&2
  done
  echo "test-r: R CMD check failed" >&2
  exit 1
fi
# The notes, each with its text, and the status line.
awk '/^\* / { show = / NOTE$/ } show || /^Status:/' "$scratch/check.log"
