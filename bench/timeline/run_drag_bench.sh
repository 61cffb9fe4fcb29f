#!/usr/bin/env bash
# Runs the timeline drag benchmark in Debian's Chromium (needs ffmpeg and the front end's npm packages).
set -e
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/node_path.sh"
node "$here/drag_bench.mjs"
