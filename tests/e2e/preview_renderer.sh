#!/usr/bin/env bash
# The preview renderer in Debian's Chromium with WebGL (SwiftShader): the
# shared edge-blend table, alpha, sizing, context loss and video alpha; and
# the output page following the editor over the broadcast channel.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/scripts/node_path.sh"
cd "$root/ui"
# The output page runs in the built front end; a stale dist would test yesterday's page.
npm run build --silent >/dev/null
node --test tests/e2e/preview_renderer.e2e.mjs tests/e2e/projection_output.e2e.mjs
