#!/usr/bin/env bash
# Output windows opened again in the real program, under Xvfb with openbox:
# the show changed while they were closed, and from the moment the window
# is up it shows nothing or the show as it is now, never the one it showed
# before; and once the output is baked, the window plays the MP4 with the
# engine on. QIRO_E2E_SCREENSHOTS names a folder for pictures of the screen.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/tests/e2e/lib/x_session.sh"
x_session_name=output_reopen
x_session_build_dir
x_session_require_tools Xvfb openbox WebKitWebDriver node xdotool xwininfo xsetroot ffmpeg ffprobe
x_session_require_programs "$binary"

x_session_begin
x_session_start
# A black desktop: what is lit on the screen is the output window's picture.
xsetroot -solid black
x_session_write_wrapper "$binary"
x_session_run_client 600 "$root/tests/e2e/output_reopen_client.mjs" \
  QIRO_E2E_BINARY="$work/qiro-wrapper" QIRO_E2E_WORK="$work" QIRO_E2E_SCREENSHOTS="${QIRO_E2E_SCREENSHOTS:-}"
