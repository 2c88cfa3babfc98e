#!/bin/bash
# The bootstrap through Slurm, for real: a one-node cluster in a scratch
# folder runs a plan of the example as a job array; its summaries must be
# byte for byte those of velk-boot run on the same plan. Then one array task
# is killed on purpose: collect must name it as missing and refuse to
# summarise, and rerunning just that task must complete the set. Last, a
# calibrated plan runs as two arrays, the second after the first.
#
#   tests/slurm/round_trip.sh VELK VELK_BOOT SOURCE_DIR
#
# Exit status 77 (skipped) when the Slurm packages or root are missing.
set -euo pipefail
velk=$1 boot=$2 source=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/cluster.sh"

missing=$(cluster_missing)
if [ -n "$missing" ]; then
  echo "skipped: the cluster test needs slurm-wlm and munge, run as root ($missing is missing)"
  exit 77
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/velk-slurm-XXXXXX")
finish() {
  local status=$?
  cluster_stop
  if [ $status -ne 0 ]; then
    echo "--- failed; the cluster's logs:" >&2
    tail -n 15 "$scratch"/cluster/*.log "$scratch"/*/logs/*.log >&2 2> /dev/null || true
  fi
  rm -rf "$scratch"
  exit $status
}
trap finish EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# The example in two dimensions with three outer iterations, run once.
mkdir "$scratch/s109"
cp "$source/examples/s109/s109.vot" "$scratch/s109/"
sed '3s/^\(.\{10\}\).\{5\}/\1    3/' "$source/examples/s109/VELKSTRT_2006.DAT" > "$scratch/s109/VELKSTRT_2006.DAT"
(cd "$scratch/s109" && VELK_SEED=4711 "$velk" > /dev/null)

# The tasks call velk-boot through a wrapper that can hold one of them back,
# so that it is still running when it is killed.
cat > "$scratch/boot-wrapper" <<WRAP
#!/bin/bash
if [ -e "$scratch/hold-task-\$3" ]; then sleep 120; fi
exec "$boot" "\$@"
WRAP
chmod +x "$scratch/boot-wrapper"
"$boot" plan "$scratch/s109" -o "$scratch/slurm" --method rollcalls --replicates 6 --restarts 2 --time 0:10:00 \
  --program "$scratch/boot-wrapper" > /dev/null
cp -r "$scratch/slurm" "$scratch/local"
cp -r "$scratch/slurm" "$scratch/killed"
outputs=(summary.txt restarts.csv replicates.csv intervals.csv rollcall_spread.csv)

cluster_start "$scratch/cluster"

# 1. The whole array through Slurm, and the same plan here.
(cd "$scratch/slurm" && sbatch --wait --quiet boot.sbatch) || fail "the job array did not complete"
"$boot" collect "$scratch/slurm" > /dev/null
"$boot" run "$scratch/local" --parallel 4 > /dev/null
for f in "${outputs[@]}"; do
  cmp "$scratch/slurm/$f" "$scratch/local/$f" || fail "$f differs between the Slurm run and velk-boot run"
done
for r in "$scratch"/local/results/*.txt; do
  cmp "$r" "$scratch/slurm/results/$(basename "$r")" || fail "$(basename "$r") differs"
done
echo "ok: the Slurm job array and velk-boot run give the same bytes"
ls "$scratch"/slurm/logs/task-1.log > /dev/null || fail "the tasks left no log in logs/"
[ -z "$(ls "$scratch"/slurm/slurm-*.out 2> /dev/null)" ] || fail "the tasks left Slurm's empty files in the plan"

# 1b. Submitted from another folder, a task fails with the script's own
# message where Slurm put its output, not without a word.
mkdir "$scratch/elsewhere"
(cd "$scratch/elsewhere" && sbatch --wait --quiet --array=1 "$scratch/local/boot.sbatch") &&
  fail "a task submitted from outside the plan ran"
grep -q "submit this script from the plan's folder" "$scratch"/elsewhere/slurm-*_1.out ||
  fail "the script's message does not show when it is submitted from outside the plan"
echo "ok: a job submitted from outside the plan says where to submit it"

# 2. Task 5 is killed while it runs.
touch "$scratch/hold-task-5"
job=$(cd "$scratch/killed" && sbatch --parsable boot.sbatch)
for _ in $(seq 1 300); do
  [ "$(squeue -h -j "${job}_5" -o %T 2> /dev/null)" = RUNNING ] && break
  sleep 0.1
done
[ "$(squeue -h -j "${job}_5" -o %T)" = RUNNING ] || fail "task 5 never ran"
scancel --signal=KILL "${job}_5"
for _ in $(seq 1 600); do
  [ -z "$(squeue -h -j "$job" 2> /dev/null)" ] && break
  sleep 0.1
done
[ ! -e "$scratch/killed/results/00005.txt" ] || fail "the killed task left a result"
if "$boot" collect "$scratch/killed" > "$scratch/collect.out" 2> "$scratch/collect.err"; then
  fail "collect summarised an incomplete set"
fi
grep -q "missing: tasks 5$" "$scratch/collect.err" || { cat "$scratch/collect.err" >&2; fail "collect did not name task 5"; }
[ ! -e "$scratch/killed/summary.txt" ] || fail "collect wrote a summary of an incomplete set"
rm "$scratch/hold-task-5"
(cd "$scratch/killed" && sbatch --wait --quiet --array=5 boot.sbatch) || fail "the rerun of task 5 did not complete"
"$boot" collect "$scratch/killed" > /dev/null
for f in "${outputs[@]}"; do
  cmp "$scratch/killed/$f" "$scratch/local/$f" || fail "$f differs after the rerun of task 5"
done
echo "ok: a killed task is named as missing, and rerunning it completes the set"

# 3. A calibrated plan: the restarts and replicates as one array, the
# calibration's runs as a second that waits for it, as plan prints them.
"$boot" plan "$scratch/s109" -o "$scratch/calibrated" --replicates 2 --chambers 1 --chamber-replicates 2 \
  --time 0:10:00 --program "$scratch/boot-wrapper" > "$scratch/plan.out"
grep -q "sbatch --array=4-6 boot.sbatch" "$scratch/plan.out" || fail "plan does not print the calibration's array"
cp -r "$scratch/calibrated" "$scratch/calibrated-local"
first=$(cd "$scratch/calibrated" && sbatch --parsable boot.sbatch)
(cd "$scratch/calibrated" && sbatch --wait --quiet --dependency="afterany:$first" --array=4-6 boot.sbatch) ||
  fail "the calibration's array did not complete"
"$boot" collect "$scratch/calibrated" > /dev/null
"$boot" run "$scratch/calibrated-local" --parallel 4 > /dev/null
for f in "${outputs[@]}"; do
  cmp "$scratch/calibrated/$f" "$scratch/calibrated-local/$f" ||
    fail "$f of the calibrated plan differs between Slurm and velk-boot run"
done
echo "ok: a calibrated plan's two arrays give the bytes of velk-boot run"
