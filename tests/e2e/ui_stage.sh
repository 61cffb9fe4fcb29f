#!/usr/bin/env bash
# The preview stage in Debian's Chromium: real pointer drags with snapping at
# three zoom levels, the marquee and its modifiers, zoom and pan, and drags
# the system cuts short.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/scripts/node_path.sh"
cd "$root/ui"
node --test tests/e2e/stage.e2e.mjs
