#!/usr/bin/env bash
# Sets up what is missing, builds velk and runs it on the bundled example
# (the 109th US Senate) in two dimensions, in build/example/. Pass 1d to run
# the one-dimensional control file instead.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$root/build"
run="$root/build/example"
mkdir -p "$run"
cp "$root/examples/s109/s109.vot" "$run/"
if [[ "${1:-2d}" == 1d ]]; then
  cp "$root/examples/s109/VELKSTRT_2006.1d.DAT" "$run/VELKSTRT_2006.DAT"
else
  cp "$root/examples/s109/VELKSTRT_2006.DAT" "$run/VELKSTRT_2006.DAT"
fi
cd "$run"
"$root/build/velk"
echo "example: results in $run (VELK21.DAT, VELK23.DAT, VELK25.DAT)" >&2
