#!/usr/bin/env bash
# The show on two output windows in the real program, on an X server of
# three monitors: a counter clip chosen in the open dialog goes onto a
# surface, two outputs over it are put on the second and third monitors, and
# with the engine on (once its HAP version is made) each window follows the
# editor's playhead while it plays and the two show the same frame; both
# are read from one grab of the screen.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/tests/e2e/lib/x_session.sh"
x_session_name=show_on_two_outputs
x_session_build_dir
x_session_require_tools Xorg xrandr openbox WebKitWebDriver node xdotool xwininfo xclip ffmpeg ffprobe
x_session_require_programs "$binary"

x_session_begin
x_session_file_chooser
clip="$HOME/Clips/counter.mp4"
# 30 s: playback does not reach its end during the checks.
x_session_counter_clip "$clip" 30
x_session_start_monitors 3
x_session_write_wrapper "$binary"

x_session_run_client 900 "$root/tests/e2e/show_on_two_outputs_client.mjs" \
  QIRO_E2E_BINARY="$work/qiro-wrapper" QIRO_E2E_WORK="$work" QIRO_E2E_CLIP="$clip"
