#!/usr/bin/env bash
# End-to-end test of the script render in the real program, under Xvfb: the
# editor opens a project, its output button opens the output window, and the
# window's pixels (read back from the X screen) show the project; a
# script-road bake writes an MP4 whose frames show the project at their times.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/tests/e2e/lib/x_session.sh"
x_session_name=output_render
x_session_build_dir
x_session_require_tools Xvfb openbox WebKitWebDriver node ffmpeg
x_session_require_programs "$binary"

x_session_begin
x_session_start
x_session_write_wrapper "$binary"
x_session_run_client 600 "$root/tests/e2e/output_render_client.mjs" \
  QIRO_E2E_BINARY="$work/qiro-wrapper" QIRO_E2E_WORK="$work"
