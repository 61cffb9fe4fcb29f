#!/usr/bin/env bash
# The media panel in Debian's Chromium: import, thumbnails, refusals, drops.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/scripts/node_path.sh"
cd "$root/ui"
# Always rebuild: a stale dist would test yesterday's page.
npm run build --silent >/dev/null
node --test tests/e2e/media.e2e.mjs
