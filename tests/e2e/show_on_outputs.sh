#!/usr/bin/env bash
# The show on the output windows in the real program under Xvfb, as a user
# plays it: a clip that shows its frame number (in bars and in digits) is
# imported through the desktop's open dialog and put on a surface; with the
# engine on (once its HAP version is made) and then off, the output window
# follows play, a seek while playing, pause, a move of the clip and twenty
# seconds of playback across a cut; then
# Cache All bakes two outputs while every core is kept busy, and every frame
# of both MP4s shows its own number.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/tests/e2e/lib/x_session.sh"
x_session_name=show_on_outputs
x_session_build_dir
x_session_require_tools Xvfb openbox WebKitWebDriver node xdotool xwininfo xclip ffmpeg ffprobe fc-match
x_session_require_programs "$binary"

x_session_begin
x_session_file_chooser
clip="$HOME/Clips/counter.mp4"
# 30 s: playback must not reach its end (where it stops) during the checks
# that play, however slowly the checks before them ran on a busy machine.
x_session_counter_clip "$clip" 30 "$(fc-match -f '%{file}' sans)"
x_session_start
x_session_write_wrapper "$binary"

x_session_run_client 600 "$root/tests/e2e/show_on_outputs_client.mjs" \
  QIRO_E2E_BINARY="$work/qiro-wrapper" QIRO_E2E_WORK="$work" QIRO_E2E_CLIP="$clip"
