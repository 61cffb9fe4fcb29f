#!/usr/bin/env bash
# The preview stage's corner-drag benchmark in Debian's Chromium; QIRO_BENCH_MOVES sets the moves of each drag.
set -e
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/node_path.sh"
cd "$here/../../ui"
node "$here/corner_drag_bench.mjs"
