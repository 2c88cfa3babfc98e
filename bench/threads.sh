#!/bin/bash
# The thread setting's benchmark: velk's default thread count against one,
# four and every core, on a quiet machine and on one whose cores other work
# keeps busy, optionally side by side with another build of velk.
#
#   bench/threads.sh [--build DIR] [--other DIR] [--work DIR] [--runs N]
#                    [--loaded] [--modes "default 1 4 all"] [CASE...]
#
# Cases (default: s109-1d s109-2d court):
#   s109-1d       the example, one dimension
#   s109-2d       the example, two dimensions, 10 iterations
#   court         9 x 43, two dimensions, 10 iterations (a court's size)
#   senate-short  1879 x 21011, everyone serving, 2D, 2 iterations
#   senate-full   the same, 10 iterations
#   history       11700 x 87000, ~2000 roll calls per legislator, 2D, 5
#                 iterations (4 GB, minutes)
# Modes: "default" runs without OMP_NUM_THREADS; a number sets it; "all" is
# the processor count.
# --loaded keeps every core busy with one spinning shell per processor for
# the whole benchmark (killed at the end). --other DIR runs that build's
# velk too, each run right after the same run of this build, so that both
# meet the same load. Prints one line per case, mode and build: the median
# wall time of --runs runs (default 5), their range, and the load average
# when the case started. Every run of a case is compared byte for byte with
# its first (clock frozen with faketime): "DIFFERS" marks a run whose four
# streams depend on the thread count or the build.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$here/../build
other=
work=${TMPDIR:-/tmp}/velk-bench-threads
runs=5
loaded=0
cores=$(env -u OMP_NUM_THREADS -u OMP_THREAD_LIMIT nproc)
modes="default 1 4 all"
cases=()
while [ $# -gt 0 ]; do
  case $1 in
    --build) build=$2; shift 2 ;;
    --other) other=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --loaded) loaded=1; shift ;;
    --modes) modes=$2; shift 2 ;;
    -h|--help) sed -n 2,27p "$0"; exit 0 ;;
    *) cases+=("$1"); shift ;;
  esac
done
[ ${#cases[@]} -gt 0 ] || cases=(s109-1d s109-2d court)
velk=$(cd "$build" && pwd)/velk
generate=$(cd "$build" && pwd)/bench/velk-generate
[ -x "$velk" ] || { echo "no velk binary in $build" >&2; exit 2; }
bins=("$velk")
[ -z "$other" ] || bins+=("$(cd "$other" && pwd)/velk")
examples=$here/../examples/s109
mkdir -p "$work"
frozen=()
command -v faketime > /dev/null && frozen=(faketime -f '2026-12-21 10:17:42')

spinners=()
stop_spinners() { for p in "${spinners[@]}"; do kill "$p" 2> /dev/null || true; done; }
trap stop_spinners EXIT
if [ "$loaded" = 1 ]; then
  for _ in $(seq "$cores"); do (while :; do :; done) & spinners+=($!); done
fi

prepare() {
  local name=$1 dir=$work/input-$1
  if [ ! -f "$dir/.ready" ]; then
    rm -rf "$dir"; mkdir -p "$dir"
    case $name in
      s109-1d) cp "$examples/s109.vot" "$dir/"; cp "$examples/VELKSTRT_2006.1d.DAT" "$dir/VELKSTRT_2006.DAT" ;;
      s109-2d) cp "$examples/s109.vot" "$examples/VELKSTRT_2006.DAT" "$dir/" ;;
      court) "$generate" --legislators 9 --rollcalls 43 --iterations 10 --seed 3 --out "$dir" > /dev/null ;;
      senate-short) "$generate" --legislators 1879 --rollcalls 21011 --iterations 2 --seed 3 --out "$dir" > /dev/null ;;
      senate-full) "$generate" --legislators 1879 --rollcalls 21011 --iterations 10 --seed 3 --out "$dir" > /dev/null ;;
      history) "$generate" --legislators 11700 --rollcalls 87000 --service 2000 --iterations 5 --seed 5 \
                 --out "$dir" > /dev/null ;;
      *) echo "unknown case $name" >&2; exit 2 ;;
    esac
    touch "$dir/.ready"
  fi
  echo "$dir"
}

median() { sort -g | awk '{v[NR]=$1} END {m=(NR%2)?v[(NR+1)/2]:(v[NR/2]+v[NR/2+1])/2; printf "%.3f %.3f %.3f", m, v[1], v[NR]}'; }

printf '%-13s %-8s %-6s %9s %19s %6s %s\n' case mode build median range load same
for name in "${cases[@]}"; do
  input=$(prepare "$name")
  load=$(cut -d' ' -f1 /proc/loadavg)
  declare -A times=()
  reference=
  same=ok
  for r in $(seq "$runs"); do
    for mode in $modes; do
      for b in "${!bins[@]}"; do
        run=$work/run-$name
        rm -rf "$run"; mkdir -p "$run"; cp "$input"/* "$run/"
        env=(env -u OMP_NUM_THREADS)
        case $mode in
          default) ;;
          all) env+=(OMP_NUM_THREADS="$cores") ;;
          *) env+=(OMP_NUM_THREADS="$mode") ;;
        esac
        start=$(date +%s.%N)
        (cd "$run" && "${env[@]}" "${frozen[@]}" "${bins[$b]}" > console.txt)
        end=$(date +%s.%N)
        times[$mode.$b]+="$(echo "$end - $start" | bc) "
        if [ ${#frozen[@]} -gt 0 ]; then
          sig=$(cat "$run/console.txt" "$run/VELK21.DAT" "$run/VELK23.DAT" "$run/VELK25.DAT" | md5sum)
          [ -n "$reference" ] || reference=$sig
          [ "$sig" = "$reference" ] || same=DIFFERS
        fi
      done
    done
  done
  for mode in $modes; do
    for b in "${!bins[@]}"; do
      label=this; [ "$b" = 0 ] || label=other
      read -r m lo hi <<< "$(echo "${times[$mode.$b]}" | tr ' ' '\n' | grep . | median)"
      printf '%-13s %-8s %-6s %8.3fs %8.3f-%8.3fs %6s %s\n' "$name" "$mode" "$label" "$m" "$lo" "$hi" "$load" "$same"
    done
  done
  unset times
done
