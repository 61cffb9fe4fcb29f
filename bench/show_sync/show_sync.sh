#!/usr/bin/env bash
# The show on its output window in the built program under Xvfb, engine on
# and off: the window is grabbed continuously and its frame numbers compared
# with the editor's playhead (see README.md). Usage:
# [ROADS=on|off] bench/show_sync/show_sync.sh [seconds of playback per road, default 60]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/tests/e2e/lib/x_session.sh"
x_session_name=show_sync
x_session_build_dir
x_session_require_tools Xvfb openbox WebKitWebDriver node xdotool xwininfo xclip ffmpeg ffprobe fc-match
x_session_require_programs "$binary"

x_session_begin
x_session_file_chooser
clip="$HOME/Clips/counter.mp4"
mkdir -p "$(dirname "$clip")"
filter=$(node --input-type=module -e "import { counter_clip_filter } from '$root/tests/e2e/lib/show_frames.mjs'; console.log(counter_clip_filter({ seconds: 30 }))")
ffmpeg -v error -y -f lavfi -i "$filter" -c:v libx264 -preset ultrafast -g 30 -pix_fmt yuv420p "$clip"
x_session_start
x_session_write_wrapper "$binary"
echo "show_sync: $(nproc) cores, $(uptime)"
x_session_run_client 1800 "$root/bench/show_sync/show_sync.mjs" \
  QIRO_E2E_BINARY="$work/qiro-wrapper" QIRO_E2E_CLIP="$clip" PLAY_SECONDS="${1:-60}" ROADS="${ROADS:-on,off}"
echo "show_sync: done, $(uptime)"
