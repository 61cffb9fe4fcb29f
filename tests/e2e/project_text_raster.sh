#!/usr/bin/env bash
# Text clip rasterisation on a real 2D canvas, in Debian's Chromium.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/scripts/node_path.sh"
cd "$root/ui"
node --test tests/e2e/text_raster.e2e.mjs
