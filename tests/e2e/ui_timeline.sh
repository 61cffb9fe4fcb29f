#!/usr/bin/env bash
# The timeline and inspector on a seeded project, in Debian's Chromium.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/scripts/node_path.sh"
cd "$root/ui"
node --test tests/e2e/timeline.e2e.mjs
