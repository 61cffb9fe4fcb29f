#!/usr/bin/env bash
# The preview renderer benchmark in Debian's Chromium; QIRO_BENCH_FRAMES sets the frames per figure.
set -e
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/node_path.sh"
cd "$here/../../ui"
node "$here/renderer_bench.mjs"
