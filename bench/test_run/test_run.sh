#!/usr/bin/env bash
# Times the README's test command from a fresh clone under one condition:
#   quiet      nothing else started
#   busy       one CPU-bound process per core for the whole run
#   two-cores  the run pinned to two cores, 0 and 1 unless TEST_RUN_CORES names
#              others (two runs side by side: TEST_RUN_CORES=2,3 for the second)
# Usage: bench/test_run/test_run.sh quiet|busy|two-cores [folder for the clone]
# The clone is of this checkout's HEAD; its log is kept beside it (test.log)
# and the closing lines are printed with the time and the load.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
condition=${1:?usage: test_run.sh quiet|busy|two-cores [folder]}
clone=${2:-${TMPDIR:-/tmp}/qiro-test-run-$condition-$(date +%Y%m%d-%H%M%S)}

case "$condition" in
  quiet | busy) pin=() ;;
  two-cores) pin=(taskset -c "${TEST_RUN_CORES:-0,1}") ;;
  *) echo "test_run: no condition '$condition' (quiet, busy, two-cores)" >&2; exit 2 ;;
esac
[[ ! -e "$clone" ]] || { echo "test_run: $clone already exists" >&2; exit 2; }

git clone --quiet --no-hardlinks "$root" "$clone"
commit=$(git -C "$clone" rev-parse --short HEAD)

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

echo "test_run: $condition, $commit, $("${pin[@]}" nproc) cores for the run, ${#busy_pids[@]} busy processes, $(uptime)"
started=$SECONDS
set +e
(cd "$clone" && "${pin[@]}" scripts/test.sh) >"$clone/test.log" 2>&1
status=$?
set -e
elapsed=$((SECONDS - started))
load=$(uptime)
for pid in "${busy_pids[@]}"; do
  kill -0 "$pid" 2>/dev/null || echo "test_run: busy process $pid ended early" >&2
done
stop_busy

sed -n '/^== summary$/,$p' "$clone/test.log"
echo "test_run: $condition, $commit, exit status $status, $((elapsed / 60)) min $((elapsed % 60)) s, at the end: $load"
echo "test_run: log in $clone/test.log"
exit "$status"
