#!/usr/bin/env bash
# Sets up what is missing, then builds and runs the whole test suite twice:
# once as built for use, once under AddressSanitizer and
# UndefinedBehaviorSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
VELK_WITH_BROWSER=1 "$root/scripts/setup.sh"
jobs=$(nproc)
# The tests run side by side: each keeps to two threads that sleep when idle,
# so they do not crowd each other off the cores. Tests of thread-count
# independence set their own counts.
export OMP_NUM_THREADS=2 OMP_WAIT_POLICY=PASSIVE

"$root/scripts/build.sh" "$root/build"
(cd "$root/build" && ctest --output-on-failure -j"$jobs")

"$root/scripts/build.sh" "$root/build-sanitize" -DVELK_SANITIZE=ON -DVELK_BENCH=OFF
(cd "$root/build-sanitize" &&
  ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --output-on-failure -j"$jobs")
