#!/usr/bin/env bash
# Three editor workflows in the real program, under Xvfb with openbox, with
# the pointer and keys of xdotool: a font dragged onto a surface's row of the
# all-surface timeline, a media card dragged onto the add row while a
# surface is selected, and the active sequence played to its end. Screenshots
# stay in QIRO_SCREENSHOT_DIR (default: a folder under the temporary folder).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/tests/e2e/lib/x_session.sh"
x_session_name=editor_workflows
x_session_build_dir
x_session_require_tools Xvfb openbox WebKitWebDriver node ffmpeg xdotool xdpyinfo
x_session_require_programs "$binary"

x_session_begin
mkdir -p "$HOME/shows"
cp "$root/tests/fixtures/editor/two_surfaces.qiro" "$HOME/shows/two surfaces.qiro"
x_session_start
screenshots=${QIRO_SCREENSHOT_DIR:-${TMPDIR:-/tmp}/qiro-editor-workflow-screenshots}
mkdir -p "$screenshots"
x_session_run_client 600 "$root/tests/e2e/editor_workflows_client.mjs" \
  QIRO_E2E_BINARY="$binary" QIRO_SCREENSHOT_DIR="$screenshots" QIRO_E2E_PROJECT="$HOME/shows/two surfaces.qiro"
echo "# screenshots in $screenshots"
