#!/bin/bash
# The coverage table of the bootstrap's 95% intervals on planted chambers:
# every cell (shape x share of flipped votes x error process) scaled, its
# intervals made by each method, held against the planted points.
#
#   bench/calibration.sh [--build DIR] [--work DIR] [--parallel T] [--replicates R]
#                        [--methods LIST] [--shapes LIST] [--rates LIST]
#                        [--errors LIST] [--chambers N] [--dims D] [--skip FILE]
#                        [--arithmetic literal|members]
#
# Shapes (default: all three): small 100 x 500, medium 400 x 1000, history
# 1000 x 10000 with 1000 roll calls per legislator (about 100 members a roll
# call). Rates default 0.05 0.10 0.15; error processes uniform near-cuts.
# The history's runs (its fit, replicates, planted chambers) use the members
# arithmetic, the others the literal one, unless --arithmetic sets one for
# all (in one dimension the two are the same run).
# Chambers per cell (default 4 small, 2 medium, 1 history) differ in their
# generator's seed. Prints velk-calibration's lines, one per chamber, method
# and interval kind; `--skip FILE` leaves out the chambers that have lines in
# FILE already (to go on after an interruption, appending to it).
# `--summary FILE` pools a file of such lines instead: per cell and method
# the mean share over its chambers; `--table FILE2D FILE1D` makes of two
# such files (a run in two dimensions, one with --dims 1) the markdown table
# in docs/uncertainty.md.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${here}/../build
work=${TMPDIR:-/tmp}/velk-bench-calibration
parallel=8
replicates=100
methods=rollcalls
shapes="small medium history"
rates="0.05 0.10 0.15"
errors="uniform near-cuts"
chambers=
dims=2
summary=
table=
skip=/dev/null
arithmetic=
while [ $# -gt 0 ]; do
  case $1 in
    --build) build=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --parallel) parallel=$2; shift 2 ;;
    --replicates) replicates=$2; shift 2 ;;
    --methods) methods=$2; shift 2 ;;
    --shapes) shapes=$2; shift 2 ;;
    --rates) rates=$2; shift 2 ;;
    --errors) errors=$2; shift 2 ;;
    --chambers) chambers=$2; shift 2 ;;
    --dims) dims=$2; shift 2 ;;
    --summary) summary=$2; shift 2 ;;
    --table) table="$2 $3"; shift 3 ;;
    --skip) skip=$2; shift 2 ;;
    --arithmetic) arithmetic=$2; shift 2 ;;
    -h|--help) sed -n 2,24p "$0"; exit 0 ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
  esac
done
pool() {
  awk '/^#/ { next }
    {
      split($1, p, "/"); key = sprintf("%-8s %-5s %-10s %-22s", p[1], p[2], p[3], $2)
      if (!(key in n)) order[++count] = key
      n[key]++
      for (f = 3; f < NF; f++) {
        if ($f == "dim1") { d1[key] += $(f + 1); has1[key] = 1 }
        if ($f == "dim2") { d2[key] += $(f + 1); two[key] = 1 }
        if ($f == "joint") j[key] += $(f + 1)
        if ($f == "rank") { r[key] += $(f + 1); one[key] = 1 }
      }
    }
    END {
      for (k = 1; k <= count; k++) {
        key = order[k]
        printf "%s chambers %d", key, n[key]
        if (has1[key]) printf "  dim1 %5.1f", d1[key] / n[key]
        if (two[key]) printf "  dim2 %5.1f  joint %5.1f", d2[key] / n[key], j[key] / n[key]
        if (one[key]) printf "  rank %5.1f", r[key] / n[key]
        printf "\n"
      }
    }' "$1"
}
if [ -n "$summary" ]; then
  pool "$summary"
  exit 0
fi
if [ -n "$table" ]; then
  read -r two one <<< "$table"
  pooled2=$(pool "$two")
  pooled1=$(pool "$one")
  value() {
    local v
    v=$(echo "$1" | sed -n "s/.* $2 *\([0-9.]*\).*/\1/p")
    echo "${v:--}"
  }
  echo "| chamber | flipped | errors | chambers 2D / 1D | plain: dim 1 | dim 2 | both | calibrated: dim 1 | dim 2 | both | 1D ranks: plain | calibrated | served-with |"
  echo "|---|---|---|---|---|---|---|---|---|---|---|---|---|"
  for shape in small medium history; do
    case $shape in small) name="100 x 500" ;; medium) name="400 x 1000" ;; history) name="1000 x 10000, history" ;; esac
    for rate in 0.05 0.10 0.15; do
      for process in uniform near-cuts; do
        p=$(echo "$pooled2" | grep -E "^$shape +$rate +$process +rollcalls-percentile" || true)
        c=$(echo "$pooled2" | grep -E "^$shape +$rate +$process +calibrated" || true)
        p1=$(echo "$pooled1" | grep -E "^$shape +$rate +$process +rollcalls-percentile" || true)
        c1=$(echo "$pooled1" | grep -E "^$shape +$rate +$process +calibrated" || true)
        s1=$(echo "$pooled1" | grep -E "^$shape +$rate +$process +served-with" || true)
        [ -z "$p$p1" ] && continue
        n=$(echo "$p" | sed -n 's/.*chambers \([0-9]*\).*/\1/p')
        n1=$(echo "$p1" | sed -n 's/.*chambers \([0-9]*\).*/\1/p')
        echo "| $name | $(awk "BEGIN { print $rate * 100 }")% | $process | ${n:--} / ${n1:--} | $(value "$p" dim1) | $(value "$p" dim2) | $(value "$p" joint) | $(value "$c" dim1) | $(value "$c" dim2) | $(value "$c" joint) | $(value "$p1" rank) | $(value "$c1" rank) | $(value "$s1" rank) |"
      done
    done
  done
  exit 0
fi
build=$(cd "$build" && pwd)
export OMP_WAIT_POLICY=${OMP_WAIT_POLICY:-PASSIVE}
mkdir -p "$work"

for shape in $shapes; do
  case $shape in
    small) size="--legislators 100 --rollcalls 500"; count=${chambers:-4}; how=literal ;;
    medium) size="--legislators 400 --rollcalls 1000"; count=${chambers:-2}; how=literal ;;
    history) size="--legislators 1000 --rollcalls 10000 --service 1000"; count=${chambers:-1}; how=members ;;
    *) echo "unknown shape $shape" >&2; exit 2 ;;
  esac
  for rate in $rates; do
    for process in $errors; do
      for ((c = 1; c <= count; c++)); do
        label="$shape/$rate/$process/$c"
        if grep -q "^$label " "$skip"; then continue; fi
        dir="$work/$shape-$rate-$process-$c-${dims}d"
        if [ ! -f "$dir/truth.csv" ]; then
          rm -rf "$dir"
          # shellcheck disable=SC2086
          "$build/bench/velk-generate" $size --dims "$dims" --error-rate "$rate" --errors "$process" \
            --seed $((1000 * c + 17)) --out "$dir" --truth "$dir/truth.csv.part"
          mv "$dir/truth.csv.part" "$dir/truth.csv"
        fi
        "$build/bench/velk-calibration" "$dir" "$dir/truth.csv" --methods "$methods" --replicates "$replicates" \
          --parallel "$parallel" --seed $((770 + c)) --label "$label" --arithmetic "${arithmetic:-$how}"
      done
    done
  done
done
