#!/usr/bin/env bash
# Sets up what is missing, then builds and runs the whole test suite: the
# build for use (warnings as errors), the same under AddressSanitizer and
# UndefinedBehaviorSanitizer, a Debug build with its assertions on, a short
# run of each fuzz target, and the R and Python packages and the cluster
# path where their scripts are present.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
VELK_WITH_BROWSER=1 "$root/scripts/setup.sh"
jobs=$(nproc)
# The tests run side by side: each keeps to two threads that sleep when idle,
# so they do not crowd each other off the cores. Tests of thread-count
# independence set their own counts.
export OMP_NUM_THREADS=2 OMP_WAIT_POLICY=PASSIVE
step() { printf '\n== %s (%s)\n' "$1" "$(date +%T)"; }

step "build and tests"
"$root/scripts/build.sh" "$root/build" -DVELK_WERROR=ON
(cd "$root/build" && ctest --output-on-failure -j"$jobs")

step "sanitizer build and tests"
"$root/scripts/build.sh" "$root/build-sanitize" -DVELK_SANITIZE=ON -DVELK_BENCH=OFF -DVELK_WERROR=ON
(cd "$root/build-sanitize" &&
  ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --output-on-failure -j"$jobs")

# Assertions are compiled out of the builds above; this one keeps them. The
# large-chamber case is left to the builds above (it spends its minutes in
# LAPACK, which no assertion reaches).
step "debug build and tests"
"$root/scripts/build.sh" "$root/build-debug" -DCMAKE_BUILD_TYPE=Debug -DVELK_BENCH=OFF -DVELK_WERROR=ON
(cd "$root/build-debug" && ctest --output-on-failure -j"$jobs" -E '^Chamber\.')

step "fuzz targets, a short run each"
"$root/scripts/fuzz.sh" "$root/build-fuzz" 20

for part in r python slurm; do
  if [[ -x "$root/scripts/test-$part.sh" ]]; then
    step "$part"
    "$root/scripts/test-$part.sh"
  fi
done
step "all tests passed"
