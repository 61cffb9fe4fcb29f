#!/usr/bin/env bash
# The script road's 4:2:0 frames in the real program under Xvfb: the same
# frames baked as RGBA and as the page's 4:2:0 layout give the same video
# (ffmpeg decodes both), at an uneven size and at 1080p.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/tests/e2e/lib/x_session.sh"
x_session_name=bake_frame_layout
x_session_build_dir
x_session_require_tools Xvfb openbox WebKitWebDriver node ffmpeg
x_session_require_programs "$binary"

x_session_begin
x_session_start
x_session_run_client 600 "$root/tests/e2e/bake_frame_layout_client.mjs" QIRO_E2E_BINARY="$binary"
