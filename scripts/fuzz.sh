#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in the directory given ($1,
# default build-fuzz) and runs each for the seconds given ($2, default 60),
# starting from the corpus in fuzz/corpus/ when there is one. A crash or a
# sanitizer report fails the script and leaves the input that caused it in
# the build directory.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$(realpath -m "${1:-$root/build-fuzz}")  # absolute: the targets run inside it
seconds=${2:-60}
CC=clang CXX=clang++ cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELK_FUZZ=ON \
  -DVELK_TESTS=OFF -DVELK_BENCH=OFF -DVELK_TOOLS=OFF >/dev/null
# The record readers of velk, and the readers of the companion commands:
# tables, the control file and its echo, the run's files, velk-boot's plan,
# task and result files.
targets=(format_fuzz vote_reader_fuzz csv_fuzz control_echo_fuzz run_records_fuzz boot_files_fuzz)
cmake --build "$dir" -j"$(env -u OMP_NUM_THREADS -u OMP_THREAD_LIMIT nproc)" --target "${targets[@]}"
for target in "${targets[@]}"; do
  corpus="$dir/corpus-$target"
  mkdir -p "$corpus"
  seeds=()
  [[ -d "$root/fuzz/corpus/$target" ]] && seeds=("$root/fuzz/corpus/$target")
  (cd "$dir" && ASAN_OPTIONS=detect_leaks=0 "./fuzz/$target" -max_total_time="$seconds" -print_final_stats=0 \
    "$corpus" "${seeds[@]}" 2>"$dir/$target.log") || {
    tail -40 "$dir/$target.log" >&2
    echo "fuzz: $target failed; its log is $dir/$target.log" >&2
    exit 1
  }
  echo "fuzz: $target ran ${seconds}s clean"
done
