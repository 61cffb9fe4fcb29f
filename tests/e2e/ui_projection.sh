#!/usr/bin/env bash
# The projection tab and inspector in Debian's Chromium (playwright-core,
# fresh profiles): the outputs list, the output inspector's automatic blend
# and a surface thumbnail captured through the script-side renderer.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/scripts/node_path.sh"
cd "$root/ui"
# Always rebuild: a stale dist would test yesterday's page (the build takes seconds).
npm run build --silent >/dev/null
node --test tests/e2e/projection.e2e.mjs
