#!/usr/bin/env bash
# Sets up what is missing, then builds and runs the whole test suite: the
# build for use (warnings as errors), the same under AddressSanitizer and
# UndefinedBehaviorSanitizer, a Debug build with its assertions on, a short
# run of each fuzz target, the R package, the Python package, the report's
# page in a browser driven by Selenium, and the cluster path.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" all
jobs=$(env -u OMP_NUM_THREADS -u OMP_THREAD_LIMIT nproc)
# The tests run side by side: each keeps to two threads (velk's threads sleep
# when idle whatever the OpenMP settings), so they do not crowd each other
# off the cores. Tests of thread-count independence and of the default set
# their own counts.
export OMP_NUM_THREADS=2
step() { printf '\n== %s (%s)\n' "$1" "$(date +%T)"; }

# The layout of the C++ sources is .clang-format's (RcppExports.cpp is
# written by Rcpp, not by us).
step "layout of the C++ sources"
(cd "$root" && find src include tests bench fuzz python r examples -name '*.cpp' -o -name '*.hpp' -o -name '*.h' |
  grep -v -e '/RcppExports\.cpp$' -e '^r/velk/src/.*\.o$' | sort | xargs clang-format --dry-run -Werror)

step "builds: for use, under the sanitizers, Debug"
"$root/scripts/build.sh" "$root/build" -DVELK_WERROR=ON
"$root/scripts/build.sh" "$root/build-sanitize" -DVELK_SANITIZE=ON -DVELK_BENCH=OFF -DVELK_WERROR=ON
# The Debug build is for the assertions, which live in the core: the
# companion commands and the benchmarks are left out of it.
"$root/scripts/build.sh" "$root/build-debug" -DCMAKE_BUILD_TYPE=Debug -DVELK_BENCH=OFF -DVELK_TOOLS=OFF \
  -DVELK_WERROR=ON

# The three suites run at once: each is held up by a few long tests, which
# then overlap. Assertions are compiled out of the first two builds; the
# Debug build keeps them, and leaves the large-chamber case to the others (it
# spends its minutes in LAPACK, which no assertion reaches).
step "C++ tests of the three builds"
suite() {  # suite NAME DIR [ctest arguments...]
  local name=$1 dir=$2
  shift 2
  (cd "$dir" && ctest --output-on-failure -j"$jobs" "$@") >"$dir/tests.log" 2>&1
}
suite build "$root/build" & p1=$!
ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  suite sanitize "$root/build-sanitize" & p2=$!
suite debug "$root/build-debug" -E '^Chamber\.' & p3=$!
failed=0
for entry in "$p1:$root/build" "$p2:$root/build-sanitize" "$p3:$root/build-debug"; do
  pid=${entry%%:*} dir=${entry#*:}
  if wait "$pid"; then
    echo "$(basename "$dir"): $(grep -E 'tests passed' "$dir/tests.log")"
  else
    failed=1
    echo "$(basename "$dir"): FAILED; the end of $dir/tests.log:" >&2
    grep -E -A40 'tests passed|The following tests FAILED' "$dir/tests.log" | tail -60 >&2 || tail -60 "$dir/tests.log" >&2
    echo "what the failed tests said:" >&2
    grep -E -B2 -A10 ': Failure$|Timeout|\*\*\*Exception' "$dir/tests.log" | head -120 >&2 || true
  fi
done
((failed == 0))

step "fuzz targets, a short run each"
"$root/scripts/fuzz.sh" "$root/build-fuzz" 20

step "R package"
"$root/scripts/test-r.sh" "$root/build"
step "Python package"
VELK_BUILD="$root/build" "$root/scripts/test-python.sh"
step "report page through Selenium"
"$root/scripts/test-report.sh" "$root/build"
step "all tests passed"
