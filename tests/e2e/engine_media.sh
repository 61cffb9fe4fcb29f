#!/usr/bin/env bash
# The editor's audio mixer and pooled video elements on real media (made by
# ffmpeg at test time), in Debian's Chromium.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/scripts/node_path.sh"
cd "$root/ui"
node --test tests/e2e/engine_media.e2e.mjs
