#!/usr/bin/env bash
# The script-road bake in Debian's Chromium on real media (made by ffmpeg at
# test time): exact frames, progress, cancel and failure texts.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/scripts/node_path.sh"
cd "$root/ui"
node --test tests/e2e/bake.e2e.mjs
