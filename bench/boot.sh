#!/bin/bash
# Benchmarks of restarts and the bootstrap on one machine, and the
# bootstrap's coverage of planted points.
#
#   bench/boot.sh [--build DIR] [--work DIR] [CASE...]
#
# Cases (default: library command coverage):
#   library     restarts() and bootstrap() on the example in 2D (50 restarts,
#               200 replicates): runs side by side on one thread each, a few
#               side by side on a few threads, one after another on all threads
#   calibrated  200 replicates of the example in 2D, the plain bootstrap and
#               the calibrated one (4 planted chambers of 30 replicates) in
#               turn, three times, with the library's own sharing of the cores
#   command     velk-boot plan --method rollcalls and run of 200 replicates of
#               the example in 2D (the plain bootstrap)
#   coverage    planted data (velk-generate --truth: 100 legislators, 600 roll
#               calls, 2D, 10% errors), 200 replicates: the share of
#               legislators whose 95% intervals hold the true point (the
#               whole table of methods and shapes: bench/calibration.sh)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${here}/../build
work=${TMPDIR:-/tmp}/velk-bench-boot
cases=()
while [ $# -gt 0 ]; do
  case $1 in
    --build) build=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    -h|--help) sed -n 2,20p "$0"; exit 0 ;;
    *) cases+=("$1"); shift ;;
  esac
done
[ ${#cases[@]} -gt 0 ] || cases=(library command coverage)
build=$(cd "$build" && pwd)
examples=$(cd "$here/../examples/s109" && pwd)
cores=$(nproc)
mkdir -p "$work"

example_run() {  # a fresh run of the example in 2D in $1
  rm -rf "$1"; mkdir -p "$1"
  cp "$examples/s109.vot" "$examples/VELKSTRT_2006.DAT" "$1/"
  (cd "$1" && VELK_SEED=20061 "$build/velk" > /dev/null)
}

for c in "${cases[@]}"; do
  case $c in
    library)
      for shape in "$cores 1" "5 3" "1 $cores"; do
        set -- $shape
        echo "library: $1 side by side x $2 threads"
        "$build/velk-uncertainty-bench" "$examples" --replicates 200 --restarts 50 --parallel "$1" --threads "$2" |
          sed 's/^/  /'
      done
      ;;
    calibrated)
      for run in 1 2 3; do
        for chambers in 0 4; do
          "$build/velk-uncertainty-bench" "$examples" --replicates 200 --restarts 0 --calibrated "$chambers" |
            sed "s/^/  run $run: /"
        done
      done
      ;;
    command)
      example_run "$work/s109"
      "$build/src/tools/velk-boot" plan "$work/s109" --method rollcalls --replicates 200 > /dev/null
      /usr/bin/time -f '  velk-boot run, 200 replicates: %e s wall, %M KB peak' \
        "$build/src/tools/velk-boot" run "$work/s109/boot" > "$work/command.out"
      grep -E 'errors  median|dimension' "$work/command.out" | sed 's/^/  /'
      ;;
    coverage)
      rm -rf "$work/planted"
      "$build/bench/velk-generate" --legislators 100 --rollcalls 600 --dims 2 --error-rate 0.1 --seed 11 \
        --out "$work/planted" --truth "$work/truth.csv"
      (cd "$work/planted" && VELK_SEED=777 "$build/velk" > /dev/null)
      "$build/src/tools/velk-boot" plan "$work/planted" --method rollcalls --replicates 200 > /dev/null
      "$build/src/tools/velk-boot" run "$work/planted/boot" > /dev/null
      echo "coverage of the planted points by the 95% intervals:"
      "$build/bench/velk-coverage" "$work/truth.csv" "$work/planted/intervals.csv" | sed 's/^/  /'
      ;;
    *) echo "unknown case $c" >&2; exit 2 ;;
  esac
done
