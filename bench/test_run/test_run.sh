#!/usr/bin/env bash
# Times the README's test command from fresh clones under one condition:
#   quiet      nothing else started
#   busy       one CPU-bound process per core for the whole time
#   two-cores  each run pinned to two cores of its own (0-1, then 2-3, ...)
# Usage: bench/test_run/test_run.sh quiet|busy|two-cores [runs side by side] [folder]
# Each run is a clone of this checkout's HEAD in folder/run-N with its log
# beside it (test.log); the closing lines of each are printed with its time
# and the load at the end.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
usage="usage: test_run.sh quiet|busy|two-cores [runs side by side] [folder]"
condition=${1:?$usage}
runs=${2:-1}
base=${3:-${TMPDIR:-/tmp}/qiro-test-run-$condition-$(date +%Y%m%d-%H%M%S)}

case "$condition" in
  quiet | busy | two-cores) ;;
  *) echo "test_run: no condition '$condition' (quiet, busy, two-cores)" >&2; exit 2 ;;
esac
[[ $runs =~ ^[1-9][0-9]*$ ]] || { echo "test_run: '$runs' is not a number of runs; $usage" >&2; exit 2; }
if [[ $condition == two-cores ]] && ((2 * runs > $(nproc))); then
  echo "test_run: $runs two-core runs need $((2 * runs)) cores; this machine has $(nproc)" >&2
  exit 2
fi
[[ ! -e "$base" ]] || { echo "test_run: $base already exists" >&2; exit 2; }

mkdir -p "$base"
for ((run = 1; run <= runs; run++)); do
  git clone --quiet --no-hardlinks "$root" "$base/run-$run"
done
commit=$(git -C "$base/run-1" rev-parse --short HEAD)

busy_pids=()
stop_busy() {
  ((${#busy_pids[@]})) && kill "${busy_pids[@]}" 2>/dev/null || true
  busy_pids=()
}
trap stop_busy EXIT
if [[ $condition == busy ]]; then
  for ((i = 0; i < $(nproc); i++)); do
    nice -n 0 sh -c 'while :; do :; done' &
    busy_pids+=($!)
  done
fi

cores=$(nproc)
[[ $condition == two-cores ]] && cores=2
echo "test_run: $condition, $commit, $runs run(s) side by side, $cores cores for each, ${#busy_pids[@]} busy processes, $(uptime)"
run_pids=()
for ((run = 1; run <= runs; run++)); do
  pin=()
  [[ $condition == two-cores ]] && pin=(taskset -c "$((2 * run - 2)),$((2 * run - 1))")
  (
    clone="$base/run-$run"
    started=$SECONDS
    if (cd "$clone" && "${pin[@]}" scripts/test.sh) >"$clone/test.log" 2>&1; then status=0; else status=$?; fi
    echo "$status $((SECONDS - started)) $(uptime)" >"$base/run-$run.result"
  ) &
  run_pids+=($!)
done
wait "${run_pids[@]}"
for pid in "${busy_pids[@]}"; do
  kill -0 "$pid" 2>/dev/null || echo "test_run: busy process $pid ended early" >&2
done
stop_busy

failed=0
for ((run = 1; run <= runs; run++)); do
  read -r status elapsed load <"$base/run-$run.result"
  ((status == 0)) || failed=1
  echo "== run $run"
  sed -n '/^== summary$/,$p' "$base/run-$run/test.log"
  echo "test_run: run $run, $condition, $commit, exit status $status, $((elapsed / 60)) min $((elapsed % 60)) s, at the end: $load"
  echo "test_run: log in $base/run-$run/test.log"
done
exit "$failed"
