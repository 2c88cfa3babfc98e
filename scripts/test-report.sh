#!/usr/bin/env bash
# Checks the report page in a real browser driven through its automation
# client: tests/tools/report_browser_test.py, with Debian's interpreter,
# /usr/bin/python3 (or $VELK_PYTHON), whose python3-selenium drives Debian's
# chromium through chromedriver (chromium-driver). It scales the example
# with this build's velk, writes the page with its velk-report and reads the
# run's results with its velk-export, building the three first when they
# are not up to date.
#
#   scripts/test-report.sh [BUILD_DIR]     (default: build/)
#
# The screenshots are kept in BUILD_DIR/report-screenshots (or
# $VELK_KEEP_SCREENSHOTS) to be looked at. Without Selenium or chromedriver
# the test says "skipped: ..." and exits 0; any failure exits non-zero.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build"}
python=${VELK_PYTHON:-/usr/bin/python3}
jobs=${VELK_JOBS:-4}

if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j"$jobs" --target velk velk-report velk-export >/dev/null
build=$(cd "$build" && pwd)

export VELK_KEEP_SCREENSHOTS=${VELK_KEEP_SCREENSHOTS:-$build/report-screenshots}
mkdir -p "$VELK_KEEP_SCREENSHOTS"
"$python" "$root/tests/tools/report_browser_test.py" --build "$build"
echo "test-report: screenshots in $VELK_KEEP_SCREENSHOTS"
