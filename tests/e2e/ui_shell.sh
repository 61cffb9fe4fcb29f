#!/usr/bin/env bash
# The built front end in Debian's Chromium (playwright-core, fresh profiles):
# the shell's start-up and the editor frame.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/scripts/node_path.sh"
cd "$root/ui"
# Always rebuild: a stale dist would test yesterday's page (the build takes seconds).
npm run build --silent >/dev/null
node --test tests/e2e/shell.e2e.mjs tests/e2e/editor.e2e.mjs
