#!/usr/bin/env bash
# The editor's drop-down lists in the real program's webview, under Xvfb
# with openbox: read back from the screen and kept as screenshots, closed and
# open, in QIRO_SCREENSHOT_DIR (default: a folder under the temporary folder).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/tests/e2e/lib/x_session.sh"
x_session_name=editor_selects
x_session_build_dir
x_session_require_tools Xvfb openbox WebKitWebDriver node ffmpeg xdotool
x_session_require_programs "$binary"

x_session_begin
x_session_start
screenshots=${QIRO_SCREENSHOT_DIR:-${TMPDIR:-/tmp}/qiro-editor-select-screenshots}
mkdir -p "$screenshots"
x_session_run_client 300 "$root/tests/e2e/editor_selects_client.mjs" \
  QIRO_E2E_BINARY="$binary" QIRO_SCREENSHOT_DIR="$screenshots"
echo "# screenshots in $screenshots"
