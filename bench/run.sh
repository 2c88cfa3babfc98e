#!/bin/bash
# Benchmarks of velk: wall time and peak resident memory of whole runs.
#
#   bench/run.sh [--build DIR] [--work DIR] [--threads "1 N"] [--arithmetic A] [CASE...]
#
# Cases (default: s109-1d s109-2d senate-full):
#   s109-1d      the example, one dimension
#   s109-2d      the example, two dimensions, 10 iterations
#   senate-full  1879 x 21011, everyone serving, 2D, 10 iterations
#   history      11700 x 87000, about 2000 roll calls per legislator, 2D,
#                5 iterations (about 1 GB of votes; long)
#   history-10, history-20
#                the same votes with 10 and 20 iterations
#   gen-L-R-M-I  a generated history of L legislators and R roll calls with
#                about M members per roll call (each legislator sits for
#                M R / L roll calls), 2D, I iterations; e.g. gen-1000-10000-200-2
# --arithmetic members runs velk --arithmetic members (default: the literal
# arithmetic, without the option, which older builds do not know).
# Every case runs once per thread count (default: 1 and all cores) with
# OMP_NUM_THREADS set, in a scratch folder under the work folder. The run
# seeds its random stream from the clock, so with faketime installed the clock
# is frozen and the outputs of the runs of one case are compared byte for
# byte: a run that depends on the thread count shows as "DIFFERS". Prints one
# table line per run, with the machine's load average when the run started.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${here}/../build
work=${TMPDIR:-/tmp}/velk-bench
threads="1 $(nproc)"
arithmetic=literal
cases=()
while [ $# -gt 0 ]; do
  case $1 in
    --build) build=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --threads) threads=$2; shift 2 ;;
    --arithmetic) arithmetic=$2; shift 2 ;;
    -h|--help) sed -n 2,24p "$0"; exit 0 ;;
    *) cases+=("$1"); shift ;;
  esac
done
[ ${#cases[@]} -gt 0 ] || cases=(s109-1d s109-2d senate-full)
velk=$(cd "$build" && pwd)/velk
options=()
[ "$arithmetic" = literal ] || options=(--arithmetic "$arithmetic")
generate=$(cd "$build" && pwd)/bench/velk-generate
[ -x "$velk" ] || { echo "no velk binary in $build" >&2; exit 2; }
examples=${here}/../examples/s109
mkdir -p "$work"
frozen=()
command -v faketime > /dev/null && frozen=(faketime -f '2026-12-21 10:17:42')

# Input folder of a case, made once.
prepare() {
  local name=$1 dir=$work/input-$1
  if [ ! -f "$dir/.ready" ]; then
    rm -rf "$dir"; mkdir -p "$dir"
    case $name in
      s109-1d) cp "$examples/s109.vot" "$dir/"; cp "$examples/VELKSTRT_2006.1d.DAT" "$dir/VELKSTRT_2006.DAT" ;;
      s109-2d) cp "$examples/s109.vot" "$examples/VELKSTRT_2006.DAT" "$dir/" ;;
      senate-full) "$generate" --legislators 1879 --rollcalls 21011 --iterations 10 --seed 3 --out "$dir" ;;
      history) "$generate" --legislators 11700 --rollcalls 87000 --service 2000 --iterations 5 \
                 --seed 5 --out "$dir" ;;
      history-10|history-20)
        local votes
        votes=$(prepare history)
        ln -s "$votes/synthetic.vot" "$dir/synthetic.vot"
        sed "3s/^\(.\{10\}\).\{5\}/\1$(printf '%5d' "${name#history-}")/" "$votes/VELKSTRT_2006.DAT" \
          > "$dir/VELKSTRT_2006.DAT" ;;
      gen-*-*-*-*)
        local l r m i
        IFS=- read -r _ l r m i <<< "$name"
        "$generate" --legislators "$l" --rollcalls "$r" --service $((m * r / l)) --iterations "$i" \
          --seed 7 --out "$dir" ;;
      *) echo "unknown case $name" >&2; exit 2 ;;
    esac
    touch "$dir/.ready"
  fi
  echo "$dir"
}

printf '%-22s %7s %10s %12s %6s  %s\n' case threads wall_s peak_rss_MB load outputs
for c in "${cases[@]}"; do
  input=$(prepare "$c")
  reference=
  for t in $threads; do
    run=$work/run-$c-$t
    rm -rf "$run"; mkdir -p "$run"
    for f in "$input"/*; do ln -s "$f" "$run/"; done
    rm -f "$run/VELK21.DAT" "$run/VELK23.DAT" "$run/VELK25.DAT"
    load=$(cut -d' ' -f1 /proc/loadavg)
    ( cd "$run" && OMP_NUM_THREADS=$t /usr/bin/time -f '%e %M' -o time.txt \
        "${frozen[@]}" "$velk" "${options[@]}" > console.txt 2> stderr.txt ) || true
    read -r wall rss < "$run/time.txt"
    same=first
    [ ${#frozen[@]} -gt 0 ] || same=unchecked
    if [ -n "$reference" ] && [ ${#frozen[@]} -gt 0 ]; then
      same=same
      for f in console.txt VELK21.DAT VELK23.DAT VELK25.DAT; do
        cmp -s "$reference/$f" "$run/$f" || same=DIFFERS
      done
    fi
    [ -n "$reference" ] || reference=$run
    printf '%-22s %7s %10s %12d %6s  %s\n' "$c" "$t" "$wall" $((rss / 1024)) "$load" "$same"
  done
done
