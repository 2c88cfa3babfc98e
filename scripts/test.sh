#!/usr/bin/env bash
# Sets up what is missing, then builds and runs the whole test suite twice:
# once as built for use, once under AddressSanitizer and
# UndefinedBehaviorSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
VELK_WITH_BROWSER=1 "$root/scripts/setup.sh"
jobs=$(nproc)

"$root/scripts/build.sh" "$root/build"
(cd "$root/build" && ctest --output-on-failure -j"$jobs")

"$root/scripts/build.sh" "$root/build-sanitize" -DVELK_SANITIZE=ON -DVELK_BENCH=OFF
(cd "$root/build-sanitize" &&
  ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --output-on-failure -j"$jobs")
