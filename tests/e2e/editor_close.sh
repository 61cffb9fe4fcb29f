#!/usr/bin/env bash
# Closing the editor with unsaved changes in the real program, under Xvfb
# with openbox: the close button and the window manager's close ask first
# (in English and Korean), Cancel keeps the program running, Save writes the
# project through the real GTK save dialog and then the program ends, and a
# saved project closes at once. Screenshots of the question go to
# QIRO_SCREENSHOT_DIR (default: a folder under the temporary folder).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/tests/e2e/lib/x_session.sh"
x_session_name=editor_close
x_session_build_dir
x_session_require_tools Xvfb openbox WebKitWebDriver node xdotool xwininfo xclip ffmpeg
x_session_require_programs "$binary"

x_session_begin
x_session_file_chooser
mkdir -p "$HOME/shows"
x_session_start
x_session_write_wrapper "$binary"
screenshots=${QIRO_SCREENSHOT_DIR:-${TMPDIR:-/tmp}/qiro-editor-close-screenshots}
mkdir -p "$screenshots"

x_session_run_client 600 "$root/tests/e2e/editor_close_client.mjs" \
  QIRO_E2E_BINARY="$work/qiro-wrapper" QIRO_E2E_WORK="$work" QIRO_E2E_SHOWS="$HOME/shows" \
  QIRO_SCREENSHOT_DIR="$screenshots"
echo "# screenshots in $screenshots"
