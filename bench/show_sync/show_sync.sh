#!/usr/bin/env bash
# The show on its output windows in the built program, engine on and off:
# the windows are grabbed continuously and their frame numbers compared with
# the editor's playhead and, with two, with each other (see README.md).
# Usage:
# [ROADS=on|off] [OUTPUTS=1|2] bench/show_sync/show_sync.sh [seconds of playback per road, default 60]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/tests/e2e/lib/x_session.sh"
x_session_name=show_sync
x_session_build_dir
outputs=${OUTPUTS:-1}
[[ "$outputs" == 1 || "$outputs" == 2 ]] || { echo "show_sync: OUTPUTS is 1 or 2, not $outputs" >&2; exit 1; }
# One window under Xvfb; two on an Xorg of three monitors, the editor on the first.
if ((outputs == 2)); then x_server=(Xorg xrandr); else x_server=(Xvfb); fi
x_session_require_tools "${x_server[@]}" openbox WebKitWebDriver node xdotool xwininfo xclip ffmpeg ffprobe fc-match
x_session_require_programs "$binary"

x_session_begin
x_session_file_chooser
clip="$HOME/Clips/counter.mp4"
x_session_counter_clip "$clip" 30
if ((outputs == 2)); then x_session_start_monitors 3; else x_session_start; fi
x_session_write_wrapper "$binary"
echo "show_sync: $outputs output window(s), $(nproc) cores, $(uptime)"
x_session_run_client 1800 "$root/bench/show_sync/show_sync.mjs" \
  QIRO_E2E_BINARY="$work/qiro-wrapper" QIRO_E2E_CLIP="$clip" PLAY_SECONDS="${1:-60}" ROADS="${ROADS:-on,off}" OUTPUTS="$outputs"
echo "show_sync: done, $(uptime)"
