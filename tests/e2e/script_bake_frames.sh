#!/usr/bin/env bash
# A script-road bake in the real program under Xvfb: with the engine off, a
# show whose clip (it carries its frame number) starts 1 s into its source
# is opened through the open dialog and baked with Cache All; every frame of
# the MP4 shows its own source frame, none repeated, none skipped.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/tests/e2e/lib/x_session.sh"
x_session_name=script_bake_frames
x_session_build_dir
x_session_require_tools Xvfb openbox WebKitWebDriver node xdotool xwininfo xclip ffmpeg
x_session_require_programs "$binary"

x_session_begin
x_session_file_chooser
mkdir -p "$HOME/Clips" "$HOME/shows"
x_session_counter_clip "$HOME/Clips/counter.mp4" 6
x_session_start
x_session_write_wrapper "$binary"

x_session_run_client 600 "$root/tests/e2e/script_bake_frames_client.mjs" \
  QIRO_E2E_BINARY="$work/qiro-wrapper" QIRO_E2E_CLIP="$HOME/Clips/counter.mp4" QIRO_E2E_SHOWS="$HOME/shows"
