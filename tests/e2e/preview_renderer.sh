#!/usr/bin/env bash
# The preview renderer in Debian's Chromium with WebGL (SwiftShader): the
# shared edge-blend table, the output overlay against its formula, alpha,
# sizing, context loss and video alpha; the output page following the editor
# over the broadcast channel. Then the table and the overlay in WebKitGTK,
# the editor's webview (the built program under Xvfb).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/tests/e2e/lib/x_session.sh"
x_session_name=preview_renderer
x_session_build_dir
x_session_require_tools Xvfb openbox WebKitWebDriver node
x_session_require_programs "$binary"
cd "$root/ui"
# The output page runs in the built front end; a stale dist would test yesterday's page.
npm run build --silent >/dev/null
node --test tests/e2e/preview_renderer.e2e.mjs tests/e2e/projection_output.e2e.mjs

x_session_begin
x_session_start
x_session_run_client 600 "$root/tests/e2e/preview_renderer_webkit_client.mjs" QIRO_E2E_BINARY="$binary"
