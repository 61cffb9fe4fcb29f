#!/usr/bin/env bash
# The preview renderer in Debian's Chromium with WebGL (SwiftShader): the
# shared edge-blend table, alpha, sizing, context loss and video alpha.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root/ui"
node --test tests/e2e/preview_renderer.e2e.mjs
