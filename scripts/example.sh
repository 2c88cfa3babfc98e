#!/usr/bin/env bash
# Sets up what is missing, builds velk and its companion commands, and runs
# the whole chain on the bundled example (the 109th US Senate) in two
# dimensions, in build/example/: velk, then the tables, the picture and the
# report. Pass 1d to run the one-dimensional control file instead.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$root/build"
run="$root/build/example"
tools="$root/build/src/tools"
mkdir -p "$run"
cp "$root/examples/s109/s109.vot" "$root/examples/s109/members.csv" "$run/"
if [[ "${1:-2d}" == 1d ]]; then
  cp "$root/examples/s109/VELKSTRT_2006.1d.DAT" "$run/VELKSTRT_2006.DAT"
else
  cp "$root/examples/s109/VELKSTRT_2006.DAT" "$run/VELKSTRT_2006.DAT"
fi
(cd "$run" && "$root/build/velk")
"$tools/velk-export" "$run"
"$tools/velk-plot" "$run" --closest 3
"$tools/velk-report" "$run" --closest 3
echo "example: results in $run: VELK21.DAT, VELK23.DAT, VELK25.DAT," \
  "legislators.csv, rollcalls.csv, fit.csv, configuration.png, report.html" >&2
