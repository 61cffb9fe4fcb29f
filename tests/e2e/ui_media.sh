#!/usr/bin/env bash
# The media panel in Debian's Chromium: import, thumbnails, refusals, drops,
# and its proxy and HAP jobs on the desktop path with the host stood in for.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/scripts/node_path.sh"
cd "$root/ui"
# Always rebuild: a stale dist would test yesterday's page.
npm run build --silent >/dev/null
node --test tests/e2e/media.e2e.mjs tests/e2e/media_jobs.e2e.mjs
